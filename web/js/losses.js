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
  // The worker answers from its table of the map's steps left, so every
  // step not yet known is asked in one question, whatever the route's length
  // (a route file's too).
  var keys = [];     // the states the answers are for, by step
  var left = [];     // their answers: steps left, -1 for no goal, undefined not yet known
  var dead = 0;      // the first step with no goal, or the route's length
  var asking = null; // the question awaited: {steps, keys} asked
  var map = null;    // the map they are for
  // The steps left of the states one step on from the car shown, asked with
  // its own, so that a move's hint is shown with the move and not after a
  // question to the worker: by the module's number of the state, with the
  // state they were last asked from. Kept for a few thousand states.
  var ahead = new Map(), aheadOf = null;
  var AHEAD_MOST = 4096;

  // The first step whose car can reach no goal, or the route's length: after
  // it none can, so it is the last step asked about.
  function findDeadEnd() {
    dead = left.length;
    for (var k = 0; k < left.length; ++k) if (left[k] === -1) { dead = k; break; }
  }
  // Keeps the answers for the steps whose states the route has kept: a step
  // back keeps them all, a step driven from there or a new route the ones
  // up to where it parts from the old.
  function follow() {
    var driving = route();
    if (driving.map !== map) {
      map = driving.map;
      keys = [];
      asking = null;
      ahead.clear();
      aheadOf = null;
    }
    var now = driving.cars.map(function (car) { return rules.stateKey(car); }), kept = 0;
    while (kept < keys.length && kept < now.length && keys[kept] === now[kept]) ++kept;
    keys = now;
    left = left.slice(0, kept);
    left.length = keys.length;
    var known = false;
    for (var k = kept; k < keys.length; ++k) {
      if (ahead.has(keys[k])) {
        left[k] = ahead.get(keys[k]);
        known = true;
      }
    }
    findDeadEnd();
    // Those answers come as the worker's would, after the change that
    // brought them.
    if (known) Promise.resolve().then(changed);
  }
  // The states after each of the nine accelerations (the module's 0 to 8)
  // from the car shown, where it still drives on, not yet known.
  function nextStates(driving) {
    var k = driving.shown, car = driving.cars[k], next = [];
    if (k >= keys.length || aheadOf === keys[k] || at(k) === -1 || rules.onGoal(car) ||
        rules.stateKey(car) !== keys[k]) {
      return next;
    }
    for (var a = 0; a < 9; ++a) {
      var n = rules.drive(car, a);
      if (!ahead.has(rules.stateKey(n))) next.push(n);
    }
    return next;
  }
  // The steps left at step k: a number, -1 for none, undefined while unknown.
  function at(k) {
    return k > dead ? -1 : left[k];
  }
  // Asks about every step not known up to the dead end, once no question is
  // awaited.
  function ask() {
    if (asking) return;
    var driving = route(), steps = [];
    // Where the route has changed since the answers were last followed, its
    // update() asks again: until then a step it no longer has is not asked.
    var end = Math.min(dead, keys.length - 1, driving.cars.length - 1);
    for (var k = 0; k <= end; ++k) {
      if (left[k] === undefined && rules.stateKey(driving.cars[k]) === keys[k]) steps.push(k);
    }
    var next = nextStates(driving), from = keys[driving.shown];
    if (!steps.length && !next.length) return;
    var asked = asking = {steps: steps, keys: steps.map(function (k) { return keys[k]; })};
    var states = steps.map(function (k) { return driving.cars[k]; }).concat(next);
    bridge.stepsLeftOfAll(states, function (lefts) {
      if (asking !== asked) return;
      asking = null;
      // Each answer for its step, where the route still has that state there.
      asked.steps.forEach(function (k, i) {
        if (keys[k] === asked.keys[i]) left[k] = lefts[i];
      });
      if (ahead.size + next.length > AHEAD_MOST) ahead.clear();
      next.forEach(function (n, i) { ahead.set(rules.stateKey(n), lefts[steps.length + i]); });
      aheadOf = from;
      findDeadEnd();
      ask();
      // Answers for the states ahead alone change nothing shown.
      if (steps.length) changed();
    });
  }
  var losses = {
    // The route has changed, or its step shown: answers for cars no longer
    // on it are dropped, and the ones missing asked for.
    update: function () {
      follow();
      ask();
    },
    // The question awaited is given up (a worker ended drops it): asks again.
    again: function () {
      asking = null;
      ask();
    },
    stepsLeft: at,
    // Whether the answers up to step `last` are all known.
    known: function (last) {
      for (var k = 0; k <= last && k < keys.length; ++k) if (at(k) === undefined) return false;
      return true;
    },
    // The steps up to step `last` after which the best possible total grew,
    // in order: {step, lost}, lost null where no goal can be reached any
    // more. The list goes as far as the answers known.
    list: function (last) {
      var out = [];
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
