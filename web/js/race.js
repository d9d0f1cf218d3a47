// A race of two to four cars on the open map (or of one against nobody but
// the computer): each car has its own route (driving.js), colour, hint and
// losses (losses.js), and the cars move in turn from the start cell: the
// turn is the racing car's with the fewest steps, the first of them in
// player order, so that a car that starts ahead (a drive of the page's one
// car kept as player 1's) waits until the others have caught up. The cars do
// not block one another: each obeys the driving rule alone. A car on a goal
// waits; a car that gave up, or from which no goal can be reached any more
// (its losses say so), is out. Backspace takes back the last move (and a
// computer's moves with the player's before them) and gives the turn back. A
// computer player drives solve's route, one step a turn. The panel keeps a
// key of the players' colours, each with the player's last move; when every
// car is on a goal or out, a table ranks the players by steps, with the
// steps each lost, beside the fewest steps possible (the length of solve's
// route), and comes into view.
//
// page: {map(), shown(): the route the page shows, use(driving, k): shows
// this car's route as the page's, at step k or the step it shows, single():
// back to the page's one car, changed(): an answer about a car's losses came,
// started(): the panel has the lines of a race, or has lost them}.
function Race(rules, bridge, colours, ui, page) {
  'use strict';
  // {driving, computer, gaveUp, out, losses, lostCell: its table's cell of
  // the steps lost}; none outside a race.
  var cars = [];
  var moves = [];   // the index of the car of each move made, in order
  var turn = 0;     // the car whose turn it is
  var over = false;
  var plan = null;  // solve's route for the map, as acceleration indexes ([] where none)
  var planned = []; // what waits for the plan
  var planning = 0; // the plan asked for, by race; stale answers are dropped
  var races = 0;
  var timer = 0;    // the computer's next move
  var starting = false;  // while a race's cars are made
  var ended = false;     // the table is new: it comes into view once shown

  function active() { return cars.length > 0; }
  function finished(c) {
    var d = c.driving;
    return d.steps.length > 0 && rules.onGoal(d.cars[d.steps.length]);
  }
  function done(c) { return c.gaveUp || c.out || finished(c); }
  function name(k) { return 'hrac ' + (k + 1) + (cars[k].computer ? ' (pocitac)' : ''); }
  // A swatch of car k's colour, for the key and the table.
  function swatch(k) {
    var i = document.createElement('i');
    i.className = 'race-swatch';
    i.style.background = colours[k];
    return i;
  }

  function cancelTimer() {
    if (timer) clearTimeout(timer);
    timer = 0;
  }
  // Solve's route for the map, then then(); asked of the worker once a race.
  function withPlan(then) {
    if (plan !== null) { then(); return; }
    planned.push(then);
    if (planning === races) return;
    var asked = races;
    var started = bridge.solve(function (found, bytes) {
      if (asked !== races) return;
      plan = found ? rules.readRoute(bytes) : [];
      var waiting = planned;
      planned = [];
      waiting.forEach(function (f) { f(); });
    }, function () {});
    if (started) planning = asked;
    else setTimeout(function () { if (asked === races && plan === null) retry(); }, 200);
  }
  function retry() {
    var waiting = planned;
    planned = [];
    waiting.forEach(function (f) { withPlan(f); });
  }

  // The turn passes to the racing car with the fewest steps (the first of
  // them); false, with the table, when none races.
  function advance() {
    var next = -1;
    cars.forEach(function (c, k) {
      if (!done(c) && (next < 0 || c.driving.steps.length < cars[next].driving.steps.length)) {
        next = k;
      }
    });
    if (next >= 0) {
      turn = next;
      return true;
    }
    finish();
    return false;
  }
  // The key of the players: each one's colour and name, its last move (the
  // step, and whether it crashed), and why one races no more. Each player
  // keeps its own, so that a move is not lost to the next player's. The
  // name is apart from the rest, so that a narrow key cuts it short first.
  function showKey() {
    ui.key.textContent = '';
    cars.forEach(function (c, k) {
      var span = document.createElement('span'), who = document.createElement('span');
      var d = c.driving, n = d.steps.length;
      var last = n ? ': krok ' + n + (d.cars[n].crash ? ', naraz' : '') : '';
      var why = c.gaveUp ? ', vzdal' : c.out ? ', nelze dojet' : finished(c) ? ', cil' : '';
      who.textContent = name(k);
      span.appendChild(swatch(k));
      span.appendChild(who);
      span.appendChild(document.createTextNode(last + why));
      ui.key.appendChild(span);
    });
    ui.key.hidden = false;
  }
  function showTurn() {
    ui.turn.textContent = over ? '' : 'na tahu: ' + name(turn);
    ui.turn.style.color = colours[turn];
    ui.giveUp.hidden = over;
    showKey();
    page.use(cars[turn].driving);
    // The table, laid out below the track and the finish, into view once.
    if (ended) ui.table.scrollIntoView({block: 'nearest'});
    ended = false;
    if (!over && cars[turn].computer && !timer) timer = setTimeout(computerMove, 400);
  }
  function move(k, a) {
    var d = cars[k].driving;
    d.shown = d.steps.length;
    if (!d.drive(a)) return false;
    moves.push(k);
    cars[k].losses.update();
    return true;
  }
  // An answer about a car's losses: the car whose turn it is is out where
  // no goal can be reached from the end of its route.
  function answered() {
    if (starting) return;
    if (!active() || over) {
      if (active()) showLost();
      page.changed();
      return;
    }
    var c = cars[turn];
    if (c.losses.stepsLeft(c.driving.steps.length) !== -1) {
      page.changed();
      return;
    }
    c.out = true;
    advance();
    showTurn();
  }
  function computerMove() {
    timer = 0;
    if (over || !cars[turn].computer) return;
    withPlan(function () {
      if (over || !cars[turn].computer) return;
      var c = cars[turn], a = plan[c.driving.steps.length];
      if (a === undefined) c.out = true;
      else move(turn, a);
      advance();
      showTurn();
    });
  }

  function cell(tr, text, colour) {
    var td = document.createElement('td');
    td.textContent = text;
    if (colour) td.style.color = colour;
    tr.appendChild(td);
  }
  // Each finished car's steps lost in all, in its cell of the table, once
  // its answers are known.
  function showLost() {
    cars.forEach(function (c) {
      if (!c.lostCell || !finished(c)) return;
      var last = c.driving.steps.length, lost = 0;
      c.losses.list(last).forEach(function (l) { lost += l.lost; });
      c.lostCell.textContent = c.losses.known(last) ? 'ztrata ' + lost : '...';
    });
  }
  // The table of the race: those on a goal by their steps, then those out.
  function finish() {
    over = true;
    cancelTimer();
    var order = cars.map(function (c, k) { return k; });
    function steps(k) { return finished(cars[k]) ? cars[k].driving.steps.length : Infinity; }
    order.sort(function (a, b) { return steps(a) - steps(b) || a - b; });
    ui.results.textContent = '';
    order.forEach(function (k) {
      var c = cars[k], tr = document.createElement('tr');
      var ahead = order.filter(function (j) { return steps(j) < steps(k); }).length;
      cell(tr, finished(c) ? ahead + 1 + '.' : '-');
      cell(tr, name(k), colours[k]);
      tr.lastChild.insertBefore(swatch(k), tr.lastChild.firstChild);
      var why = c.gaveUp ? ', vzdal' : c.out ? ', nelze dojet' : '';
      cell(tr, c.driving.steps.length + ' kroku' + why);
      cell(tr, rules.check(rules.routeFile(c.driving.steps)));
      cell(tr, '');
      c.lostCell = tr.lastChild;
      ui.results.appendChild(tr);
    });
    showLost();
    ui.best.textContent = '';
    ui.table.hidden = false;
    ended = true;
    withPlan(function () {
      if (over && plan.length) ui.best.textContent = 'nejlepe lze ' + plan.length + ' kroku';
    });
  }

  // Starts a race of n cars on the open map, player `computer` (1 to n, or
  // 0) the computer, with these routes (lists of accelerations) driven, and
  // the players in `gaveUp` (numbers from 1) out. The moves are taken back
  // in the order the turns give them. Fewer than two cars and no computer is
  // the page's one car.
  function start(n, computer, routes, gaveUp) {
    cancelTimer();
    ++races;
    plan = null;
    planned = [];
    over = false;
    moves = [];
    turn = 0;
    ui.table.hidden = true;
    ui.players.value = String(n);
    ui.computer.value = String(computer);
    if (n < 2 && !computer) {
      cars = [];
      ui.turn.textContent = ui.key.textContent = '';
      ui.key.hidden = true;
      ui.giveUp.hidden = true;
      page.single();
      page.started();
      return;
    }
    ui.giveUp.hidden = false;
    cars = [];
    routes = routes || [];
    gaveUp = gaveUp || [];
    for (var k = 0; k < n; ++k) {
      var d = Driving(rules);
      // A route stops at a goal, as driving it would.
      var route = (routes[k] || []).slice();
      d.set(page.map(), [], 0);
      for (var s = 0; s < route.length && d.drive(route[s]); ++s) {}
      d.set(page.map(), d.steps, d.steps.length);
      var c = {driving: d, computer: k + 1 === computer, gaveUp: gaveUp.indexOf(k + 1) >= 0,
               out: false, losses: null, lostCell: null};
      c.losses = Losses(bridge, rules, (function (car) {
        return function () { return car.driving; };
      })(c), answered);
      cars.push(c);
    }
    // The moves in the order of the turns: by step, then by player.
    var longest = Math.max.apply(null, cars.map(function (c) { return c.driving.steps.length; }));
    for (var step = 0; step < longest; ++step) {
      cars.forEach(function (c, j) { if (step < c.driving.steps.length) moves.push(j); });
    }
    starting = true;
    cars.forEach(function (c) { c.losses.update(); });
    starting = false;
    advance();
    showTurn();
    page.started();
  }

  // A choice of the players or of the computer starts a fresh race on the
  // open map (the computer one of the players), and gives the keys back to
  // the track. The page's one car's route, where it has one and player 1 is
  // not the computer, is kept as player 1's: a choice does not drop a drive.
  function chosen(list) {
    var n = Number(ui.players.value), computer = Number(ui.computer.value);
    if (list === ui.players && computer > n) computer = 0;
    list.blur();
    if (!page.map() || (!active() && n < 2 && !computer)) return;
    var routes = [];
    if (!active() && computer !== 1) routes.push(page.shown().steps.slice());
    start(Math.max(n, computer), computer, routes);
  }
  ui.players.addEventListener('change', function () { chosen(ui.players); });
  ui.computer.addEventListener('change', function () { chosen(ui.computer); });
  ui.giveUp.addEventListener('click', function () {
    if (!active() || over) return;
    cars[turn].gaveUp = true;
    cancelTimer();
    advance();
    showTurn();
  });

  return {
    active: active,
    // The race the address asks for, started on the open map: true, or
    // false (and the page's one car) where it asks for none.
    open: function (fields) {
      var n = Math.max(1, Math.min(4, Stepper.ofText(fields.players, 4)));
      var computer = Stepper.ofText(fields.pocitac, n);
      var routes = [];
      for (var k = 0; k < n; ++k) {
        var bytes = Bytes.fromBase64Url(fields[k ? 'route' + (k + 1) : 'route'] || '');
        routes.push(bytes && bytes.length ? rules.readRoute(bytes) : []);
      }
      var gaveUp = (fields.vzdat || '').split(',').map(function (t) { return Stepper.ofText(t, n); });
      start(n, computer, routes, gaveUp.filter(function (k) { return k > 0; }));
      return active();
    },
    // A fresh race of the same players on a newly opened map.
    restart: function () {
      if (active()) start(cars.length, Number(ui.computer.value), []);
    },
    stop: function () { if (active()) start(1, 0, []); },
    // A move of the player whose turn it is (not the computer's). Where the
    // player has stepped back through the route, the move is not made but
    // the car is shown where it stands: a race's moves are made at the end.
    drive: function (a) {
      var d = cars[turn].driving;
      if (over || cars[turn].computer) return;
      if (d.shown !== d.steps.length) {
        page.use(d, d.steps.length);
        return;
      }
      if (!move(turn, a)) return;
      advance();
      showTurn();
    },
    // Takes back the last move, and the computer's moves after a player's
    // with it (it would drive them again), and gives the turn back.
    undo: function () {
      if (!moves.length) return;
      cancelTimer();
      var k;
      do {
        k = moves.pop();
        var c = cars[k], d = c.driving;
        d.set(page.map(), d.steps.slice(0, -1), d.steps.length - 1);
        c.out = c.gaveUp = false;
        c.losses.update();
      } while (cars[k].computer && moves.length);
      turn = k;
      over = false;
      ui.table.hidden = true;
      showTurn();
    },
    // The losses of the car whose turn it is (the car shown).
    losses: function () { return cars[turn].losses; },
    // The race's fields of the address: the players, the computer, those
    // who gave up, and each car's route (player 1's as the one car's).
    address: function () {
      var hash = '&players=' + cars.length;
      cars.forEach(function (c, k) {
        if (c.computer) hash += '&pocitac=' + (k + 1);
      });
      var gaveUp = [];
      cars.forEach(function (c, k) { if (c.gaveUp) gaveUp.push(k + 1); });
      if (gaveUp.length) hash += '&vzdat=' + gaveUp.join(',');
      cars.forEach(function (c, k) {
        var steps = c.driving.steps;
        if (steps.length) {
          hash += '&route' + (k ? k + 1 : '') + '=' + Bytes.toBase64Url(rules.routeFile(steps));
        }
      });
      return hash;
    },
    // How the board draws the race: the colour of the car shown, and the
    // other cars' routes with the steps that lost time, each in its colour.
    drawing: function () {
      if (!active()) return null;
      var others = [];
      cars.forEach(function (c, k) {
        if (k === turn) return;
        var marks = c.losses.list(c.driving.steps.length).map(function (l) { return l.step; });
        others.push({cars: c.driving.cars, colour: colours[k], marks: marks});
      });
      return {colour: colours[turn], others: others};
    }
  };
}
