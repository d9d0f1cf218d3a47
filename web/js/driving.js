// One car's route on the open map: the accelerations driven, the car after
// each step (from the start, by the module's rule) and the step shown. The
// race (several cars, each with its own) keeps one of these for each car.
// A move that leaves the route from a step before its end keeps the route
// driven over as a redo: stepping back to where the two part brings it
// back, and the next move drops it.
function Driving(rules) {
  'use strict';
  var d = {
    map: null,
    steps: [],  // the route: acceleration indexes
    cars: [],   // the car after each step, cars[0] at the start
    shown: 0,   // the step shown
    redo: null, // the route driven over: {steps, cars, at: the step the routes part at}
    // Drives this route from the start of the map and shows step k.
    set: function (map, list, k) {
      d.map = map;
      d.redo = null;
      d.steps = list.slice();
      d.cars = [rules.start(map)];
      for (var i = 0; i < d.steps.length; ++i) d.cars.push(rules.drive(d.cars[i], d.steps[i]));
      d.shown = Stepper.clamp(k, d.steps.length);
    },
    car: function () { return d.cars[d.shown]; },
    // Shows step k (made a whole step of the route); the route driven over
    // comes back at or before the step where the two routes part.
    show: function (k) {
      k = Stepper.clamp(k, d.steps.length);
      if (d.redo && k <= d.redo.at) {
        d.steps = d.redo.steps;
        d.cars = d.redo.cars;
        d.redo = null;
      }
      d.shown = k;
    },
    // A step with acceleration a from the step shown: the route's own next
    // step goes on along it, any other cuts the route there (keeping it as
    // the redo); false on a goal, where the route has ended.
    drive: function (a) {
      var car = d.car();
      if (d.shown > 0 && rules.onGoal(car)) return false;
      if (d.shown < d.steps.length && d.steps[d.shown] === a) {
        d.shown += 1;
        return true;
      }
      d.redo = d.shown < d.steps.length ? {steps: d.steps, cars: d.cars, at: d.shown} : null;
      d.steps = d.steps.slice(0, d.shown).concat([a]);
      d.cars = d.cars.slice(0, d.shown + 1).concat([rules.drive(car, a)]);
      d.shown += 1;
      return true;
    },
    // Whether the route shown to its end stands on a goal.
    finished: function () {
      return d.shown === d.steps.length && d.steps.length > 0 && rules.onGoal(d.car());
    }
  };
  return d;
}
