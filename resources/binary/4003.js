// Tovix gallery scripts: loaded first by the picture pages; names the script set.
var TovixEffects = { Version: '1.0', requires: ['prototype.js', 'effects.js'] };
