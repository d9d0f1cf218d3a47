// Where one car's route (driving.js) lost time: the fewest steps still
// possible from the car after each step, asked of the worker through the
// bridge, and the steps after which the best possible total (the steps
// driven plus the fewest still possible) grew. A race keeps one of these for
// each car's route, each its own asker of the bridge. changed() is called
// whenever an answer comes. The
// answers are kept by the module's number of the car's state, for the map
// of the route.
function Losses(bridge, rules, route, changed) {
  'use strict';
  // Each step's answer is a search of its own: a route longer than this (a
  // route file, not one driven by hand) gets the answer for the step shown
  // only, and no list.
  var kMostSteps = 10000;
  var long = false;  // the route is longer
  var shownKey = null, shownLeft;  // for a long route: the step shown, its answer
  var keys = [];     // the states the answers are for, by step
  var left = [];     // their answers: steps left, -1 for no goal, undefined not yet known
  var asked = null;  // the state last asked about, while its answer is awaited
  var map = null;    // the map they are for

  // Keeps the answers for the steps whose states the route has kept: a step
  // back keeps them all, a step driven from there or a new route the ones
  // up to where it parts from the old.
  function follow() {
    var driving = route();
    if (driving.map !== map) {
      map = driving.map;
      keys = [];
      asked = null;
    }
    long = driving.cars.length - 1 > kMostSteps;
    if (long) {
      keys = [];
      left = [];
      return;
    }
    shownKey = null;
    var now = driving.cars.map(function (car) { return rules.stateKey(car); }), kept = 0;
    while (kept < keys.length && kept < now.length && keys[kept] === now[kept]) ++kept;
    keys = now;
    left = left.slice(0, kept);
    left.length = keys.length;
  }
  // The first step whose car can reach no goal, or the route's length: after
  // it none can, so it is the last step asked about.
  function deadEnd() {
    for (var k = 0; k < left.length; ++k) if (left[k] === -1) return k;
    return left.length;
  }
  // The steps left at step k: a number, -1 for none, undefined while unknown.
  function at(k) {
    if (long) return k === route().shown ? shownLeft : undefined;
    return k > deadEnd() ? -1 : left[k];
  }
  // For a long route: asks about the step shown alone.
  function askShown(driving) {
    var car = driving.cars[driving.shown], key = rules.stateKey(car);
    if (key === shownKey) return;
    shownKey = asked = key;
    shownLeft = undefined;
    bridge.stepsLeft(car, function (n) {
      if (asked === key) asked = null;
      if (shownKey === key) shownLeft = n;
      changed();
    }, true, losses);
  }
  // Asks about the step shown first, then about the earliest step not known.
  function ask() {
    var driving = route();
    if (long) {
      askShown(driving);
      return;
    }
    // Where the route has changed since the answers were last followed, its
    // update() asks again: until then there is nothing to ask about.
    var end = Math.min(deadEnd(), keys.length - 1, driving.cars.length - 1), next = -1;
    if (driving.shown <= end && left[driving.shown] === undefined) next = driving.shown;
    for (var k = 0; next < 0 && k <= end; ++k) if (left[k] === undefined) next = k;
    if (next < 0 || keys[next] === asked) return;
    if (rules.stateKey(driving.cars[next]) !== keys[next]) return;
    var key = asked = keys[next];
    bridge.stepsLeft(driving.cars[next], function (n) {
      if (asked === key) asked = null;
      // For every step in this state; none where the route has moved on.
      keys.forEach(function (k, step) { if (k === key) left[step] = n; });
      ask();
      changed();
    }, true, losses);
  }
  var losses = {
    // The route has changed, or its step shown: answers for cars no longer
    // on it are dropped, and the ones missing asked for.
    update: function () {
      follow();
      ask();
    },
    // The worker dropped what it was asked (a stopped solve ends it): asks again.
    again: function () {
      asked = shownKey = null;
      ask();
    },
    stepsLeft: at,
    // Whether the answers up to step `last` are all known.
    known: function (last) {
      if (long) return shownLeft !== undefined;
      for (var k = 0; k <= last && k < keys.length; ++k) if (at(k) === undefined) return false;
      return true;
    },
    // The steps up to step `last` after which the best possible total grew,
    // in order: {step, lost}, lost null where no goal can be reached any
    // more. The list goes as far as the answers known.
    list: function (last) {
      var out = [];
      if (long) return out;
      for (var k = 1; k <= last && k < keys.length; ++k) {
        var before = at(k - 1), after = at(k);
        if (before === undefined || after === undefined || before < 0) break;
        if (after < 0) {
          out.push({step: k, lost: null});
          break;
        }
        // (k + after) - (k - 1 + before)
        if (after + 1 > before) out.push({step: k, lost: after + 1 - before});
      }
      return out;
    }
  };
  return losses;
}
