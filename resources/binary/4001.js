// Tovix gallery scripts: fades an element in by raising its opacity over the given duration.
var Effect = {
  Appear: function (element, options) {
    element = $(element);
    if (!element) return null;
    var duration = (options && options.duration ? options.duration : 1.0) * 1000;
    var start = new Date().getTime();
    element.style.opacity = 0;
    element.style.display = '';
    var timer = window.setInterval(function () {
      var t = Math.min(1, (new Date().getTime() - start) / duration);
      element.style.opacity = t;
      if (t >= 1) window.clearInterval(timer);
    }, 20);
    return element;
  }
};
