// Stepping through a route, shared by draw's page and the game page: the
// step of an address, the slider, the previous and next buttons, play (a
// step every half second), and the keys: the arrows, Home, End and the space
// bar.
var Stepper = (function () {
  'use strict';
  // The step an address asks for: an integer of digits only, at most the
  // last step. Anything else (a sign, a decimal point, an exponent, letters,
  // nothing) is the start: an address is written by the pages themselves,
  // and what they never write shows the route from its beginning.
  function ofText(text, last) {
    if (typeof text !== 'string' || !/^[0-9]+$/.test(text)) return 0;
    return Math.min(Number(text), last);
  }
  // A step to show: a whole number from 0 to the last step.
  function clamp(k, last) {
    k = Math.floor(Number(k));
    if (!(k >= 0)) return 0;
    return Math.min(k, last);
  }
  // c: {slider, prev, play, next: the controls; last(), shown(): the steps;
  // show(k): shows step k; ready(): whether there is a route to step}.
  function create(c) {
    var timer = 0;
    function pause() {
      if (timer) clearInterval(timer);
      timer = 0;
      c.play.textContent = 'prehrat';
    }
    function play() {
      if (c.shown() >= c.last()) c.show(0);
      timer = setInterval(function () {
        c.show(c.shown() + 1);
        if (c.shown() >= c.last()) pause();
      }, 500);
      c.play.textContent = 'pauza';
    }
    function toggle() {
      if (timer) pause();
      else if (c.ready()) play();
    }
    function move(k) {
      if (!c.ready()) return;
      pause();
      c.show(k);
    }
    c.prev.addEventListener('click', function () { move(c.shown() - 1); });
    c.next.addEventListener('click', function () { move(c.shown() + 1); });
    c.play.addEventListener('click', toggle);
    c.slider.addEventListener('input', function () { move(c.slider.value); });
    // A focused button would also take the space bar as a click.
    document.addEventListener('keyup', function (e) { if (e.key === ' ') e.preventDefault(); });
    return {
      pause: pause,
      move: move,
      // Takes a key press of the stepper's; true when it was one.
      key: function (e) {
        if (e.key === 'ArrowLeft') move(c.shown() - 1);
        else if (e.key === 'ArrowRight') move(c.shown() + 1);
        else if (e.key === 'Home') move(0);
        else if (e.key === 'End') move(c.last());
        else if (e.key === ' ') { if (!e.repeat) toggle(); }
        else return false;
        return true;
      }
    };
  }
  return {ofText: ofText, clamp: clamp, create: create};
})();
