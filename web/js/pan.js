// Panning the game page's track with one finger. The board takes every touch
// (touch-action: none), for taps on its cells and the editor's strokes, so
// the browser scrolls neither the track nor the page under a finger: a
// touch that moves more than a few pixels pans the track (and the page, past
// the track's own ends) and is then no tap. While the editor is open
// (drawing() true) a finger draws instead.
function Pan(track, board, drawing) {
  'use strict';
  var SLOP = 8;   // pixels a tap may move and stay a tap
  var finger = null, panned = false;

  board.addEventListener('pointerdown', function (e) {
    panned = false;
    finger = null;
    if (e.pointerType === 'mouse' || !e.isPrimary || drawing()) return;
    finger = {id: e.pointerId, x0: e.clientX, y0: e.clientY, x: e.clientX, y: e.clientY};
  });
  board.addEventListener('pointermove', function (e) {
    if (!finger || e.pointerId !== finger.id) return;
    if (!panned && Math.hypot(e.clientX - finger.x0, e.clientY - finger.y0) <= SLOP) return;
    var dx = e.clientX - finger.x, dy = e.clientY - finger.y;
    finger.x = e.clientX;
    finger.y = e.clientY;
    panned = true;
    var left = track.scrollLeft, top = track.scrollTop;
    track.scrollLeft = left - dx;
    track.scrollTop = top - dy;
    // What the track could not take moves the page.
    window.scrollBy(-(dx + track.scrollLeft - left), -(dy + track.scrollTop - top));
  });
  function lift(e) {
    if (finger && e.pointerId === finger.id) finger = null;
  }
  board.addEventListener('pointerup', lift);
  board.addEventListener('pointercancel', lift);
  // The click a pan may end in is no tap: it reaches none of the board's
  // other listeners.
  board.addEventListener('click', function (e) {
    if (!panned) return;
    panned = false;
    e.stopImmediatePropagation();
  }, true);
}
