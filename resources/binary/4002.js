// Tovix gallery scripts: element lookup and load events for the picture pages.
var Tovix = { Version: '1.0' };
function $(element) {
  return typeof element === 'string' ? document.getElementById(element) : element;
}
var Event = {
  observe: function (element, name, handler) {
    element = $(element);
    if (element && element.addEventListener) element.addEventListener(name, handler, false);
    return element;
  }
};
