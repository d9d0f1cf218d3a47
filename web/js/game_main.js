// The game page: opens a map (from the address, a file, a drop, the examples,
// a paste or the editor), drives one car on it by keys and clicks, steps
// through its route, asks the worker for hints and solves, and keeps the map,
// the route and the step in the address.
(function () {
  'use strict';
  function $(id) { return document.getElementById(id); }
  var wasm = Bytes.fromHex($('game-wasm').textContent);
  var workerSource = $('game-js').textContent + '\n' + $('worker-js').textContent;
  var rules = null, board = null, bridge = null, editor = null, stepper = null, layout = null;
  var race = null;
  var map = null;      // {bytes, width, height, startX, startY}
  var player = null;   // the car's route (driving.js); a race (race.js) holds one per car
  var losses = null;   // where the car's route lost time (losses.js)
  var best = null;     // the cars of solve's route for the map, once solved

  function message(text) { $('message').textContent = text; }
  // The losses of the car shown: a race's car's own, or the one car's.
  function shownLosses() { return race.active() ? race.losses() : losses; }
  // The fewest steps left at the step shown, the steps that lost time up to
  // it, and at a goal the fewest steps possible from the start (in a race,
  // the race's table has it).
  function showLosses() {
    var losses = shownLosses();
    var left = losses.stepsLeft(player.shown), fewest = losses.stepsLeft(0);
    $('hint-text').textContent = left === undefined ? 'nejmene kroku do cile: ...'
        : left < 0 ? 'z tohoto stavu nelze dojet do cile' : 'nejmene kroku do cile: ' + left;
    var lost = losses.list(player.shown), list = $('losses');
    list.textContent = '';
    // The list ends at the step shown; of a long route's it holds the last
    // thousand, which a page of hundreds of thousands of items would not.
    lost.slice(-1000).forEach(function (l) {
      var item = document.createElement('li');
      item.textContent = 'krok ' + l.step + ': ' +
          (l.lost === null ? 'cil uz nelze dosahnout' : 'ztrata ' + l.lost);
      list.appendChild(item);
    });
    // Its line stays, empty or not, so that the track does not move.
    list.hidden = false;
    list.style.visibility = lost.length ? 'visible' : 'hidden';
    layout.showEnd(list);
    // In a race, in the colour of the car whose losses they are.
    var drawing = race.drawing();
    list.style.color = drawing ? drawing.colour : '';
    // Busy while answers for the steps up to the one shown are awaited.
    list.setAttribute('aria-busy', String(!losses.known(player.shown)));
    $('best-text').textContent = player.finished() && fewest !== undefined && !race.active()
        ? 'nejlepe lze ' + fewest + ' kroku' : '';
    revealFinish();
    if (!editor.active()) {
      // A race shows no solved route: the computer drives it.
      board.draw(map, player.cars, player.shown, race.drawing(), race.active() ? null : best,
                 lost.map(function (l) { return l.step; }));
    }
  }
  // The finish block comes into view as the car reaches a goal, and once
  // more as the fewest steps possible come into it (it grows), but not on
  // every redraw, so that the player may scroll away from it. A race's
  // table comes into view instead.
  var finishSeen = '';
  function revealFinish() {
    var seen = race.active() || !player.finished() ? ''
        : $('best-text').textContent ? 'best' : 'goal';
    if (seen && seen !== finishSeen) $('finish').scrollIntoView({block: 'nearest'});
    finishSeen = seen;
  }
  function askHint() {
    if (!map) return;
    shownLosses().update();
    showLosses();
  }
  // A solve's progress stands in the panel, or in the finish block where the
  // car has finished, so that the track and the pad do not move under the
  // player's finger as it comes and goes.
  var progressAt = 'progress-text';
  function solving(on, text) {
    $('stop').hidden = !on;
    $(progressAt).textContent = text;
  }
  // A map being drawn is solved once drawing ends, so that the route is
  // drawn on the track and not over the editor's cells. Solve's route
  // becomes the one shown, but where the car has finished, the player's
  // route is kept and solve's drawn faintly beside it.
  function solve() {
    // In a race the computer is the one to drive solve's route.
    if (!map || race.active() || (editor.active() && !editor.finish())) return;
    var beside = player.finished();
    var at = beside ? 'finish-progress' : 'progress-text';
    var started = bridge.solve(function (found, bytes) {
      solving(false, '');
      if (!found) {
        message(Bytes.ascii(bytes));
        return;
      }
      var solved = Driving(rules), steps = rules.readRoute(bytes);
      solved.set(map, steps, steps.length);
      best = solved.cars;
      if (beside) showLosses();
      else setRoute(steps, 0);
    }, function (p) {
      $(at).textContent = 'hledam: krok ' + p.level + ', dosazenych stavu ' + p.reached;
    });
    if (!started) return;
    $(progressAt).textContent = '';
    progressAt = at;
    solving(true, 'hledam nejkratsi trasu...');
  }
  function stopSolving() {
    if (!bridge.stop()) return;
    solving(false, 'hledani zastaveno');
    losses.again();
    askHint();
  }

  // The map of these bytes, shown from now on, or null with solve's message
  // when it does not read. What the worker still does for the map before
  // stops.
  function useMap(bytes) {
    var opened = rules.openMap(bytes);
    if (opened.message !== undefined) {
      message(opened.message);
      return null;
    }
    opened.bytes = bytes;
    best = null;
    message('');
    if (bridge.solving()) solving(false, '');
    bridge.open(bytes);
    return opened;
  }
  // Opens a map of these bytes; false, with solve's message, when it does not read.
  function openMap(bytes) {
    var opened = useMap(bytes);
    if (!opened) return false;
    map = opened;
    editor.stop();
    $('verdict-text').textContent = '';
    board.fit(map.width, map.height);
    setRoute([], 0);
    race.restart();
    return true;
  }
  // The editor's map after a change: opened, with no route, or none.
  function drawnMap(bytes) {
    map = useMap(bytes);
    if (!map) return;
    race.stop();
    player.set(map, [], 0);
    address.changed();
  }

  function setRoute(list, k) {
    player.set(map, list, k);
    show(player.shown);
  }
  function show(k) {
    player.show(k);
    var steps = player.steps, car = player.car();
    $('slider').max = String(steps.length);
    $('slider').value = String(player.shown);
    $('step-text').textContent = 'krok ' + player.shown + ' z ' + steps.length;
    $('speed-text').textContent = 'rychlost ' + car.vx + ', ' + car.vy;
    $('crash-text').hidden = !car.crash;
    $('verdict-text').textContent = player.finished() ? rules.check(rules.routeFile(steps)) : '';
    askHint();
    layout.follow(car.x, car.y, board.side());
    // At a goal, the best route to compare with.
    if (player.finished() && !best) solve();
    address.changed();
  }
  function drive(a) {
    if (!map || a < 0) return;
    if (race.active()) race.drive(a);
    else if (player.drive(a)) show(player.shown);
  }

  // The address holds the map, the route and the step shown. Past the 2 MB
  // a browser takes in an address, it keeps the last one that fitted, and
  // the panel says the route is too long for a link.
  var address = Address.follower(function () {
    if (!map) return null;
    var hash = '#map=' + Bytes.toBase64Url(map.bytes);
    if (race.active()) hash += race.address();
    else {
      if (player.steps.length) hash += '&route=' + Bytes.toBase64Url(rules.routeFile(player.steps));
      hash += '&step=' + player.shown;
    }
    var fits = hash.length <= 2 * 1024 * 1024;
    $('link-text').hidden = fits;
    return fits ? hash : null;
  }, 100);
  function openAddress() {
    var fields = Address.fields(location.hash);
    if (fields.map === undefined) {
      // No map in the address: an example at once, the crash example (the
      // first in name order, boxed.map, has no way out).
      if (!map) pick(FIRST_MAP);
      return;
    }
    var mapBytes = Bytes.fromBase64Url(fields.map), routeBytes = Bytes.fromBase64Url(fields.route || '');
    if (!mapBytes) {
      message('Mapa v adrese se neda precist!');
      return;
    }
    if (!openMap(mapBytes)) return;
    if (race.open(fields)) {
      // The race holds the routes.
    } else if (!routeBytes) {
      message('Trasa v adrese se neda precist!');
    } else {
      var steps = fields.route ? rules.readRoute(routeBytes) : [];
      // A route cut short at a step test refuses gets test's line for it.
      var refused = fields.route && rules.routeRefused();
      setRoute(steps, Stepper.ofText(fields.step, steps.length));
      if (refused) message(rules.check(routeBytes));
    }
    if (fields.solve !== undefined) solve();
  }

  // The maps of the gallery, by name: the examples, and the real tracks as
  // tracks/name.
  var examples = JSON.parse($('examples-data').textContent);
  var tracks = JSON.parse($('tracks-data').textContent);
  var FIRST_MAP = 'crash.map';
  function pick(name) {
    var text = name.indexOf('tracks/') === 0 ? tracks[name.slice(7)] : examples[name];
    if (text === undefined) return;
    $('examples').value = name;
    openMap(Bytes.ofText(text));
  }
  // A key of the page's (a keypad digit or Backspace), also from the pad;
  // true when it was one.
  function press(key) {
    if (editor.active()) return false;
    var a = rules.accelerationOfKey(key);
    if (a >= 0) drive(a);
    else if (key === 'Backspace' && race.active()) race.undo();
    else if (key === 'Backspace') stepper.move(player.shown - 1);
    else return false;
    return true;
  }

  function download(name, bytes) {
    var a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    a.download = name;
    a.click();
    setTimeout(function () { URL.revokeObjectURL(a.href); }, 1000);
  }
  function readFile(input, then) {
    var file = input.files[0];
    if (!file) return;
    file.arrayBuffer().then(function (b) { then(new Uint8Array(b)); input.value = ''; });
  }

  function listen() {
    stepper = Stepper.create({
      slider: $('slider'), prev: $('prev'), play: $('play'), next: $('next'),
      last: function () { return player.steps.length; },
      shown: function () { return player.shown; },
      show: show,
      ready: function () { return map !== null && !editor.active(); }
    });
    // The digits as on a numeric keypad drive; Backspace steps back. A
    // keypad's key drives by its digit also with Num Lock off, when it
    // would otherwise be an arrow, Home or End.
    document.addEventListener('keydown', function (e) {
      if (e.altKey || e.ctrlKey || e.metaKey || editor.active()) return;
      if (e.target.tagName === 'TEXTAREA' || e.target.tagName === 'INPUT') return;
      var pad = /^Numpad([1-9])$/.exec(e.code || '');
      if (!press(pad ? pad[1] : e.key) && !stepper.key(e)) return;
      e.preventDefault();
    });
    $('board').addEventListener('click', function (e) {
      if (!map || editor.active()) return;
      var at = board.cellAt(e);
      drive(rules.accelerationToCell(player.car(), at.x, at.y));
    });
    $('map-file').addEventListener('change', function () { readFile($('map-file'), openMap); });
    $('route-file').addEventListener('change', function () {
      readFile($('route-file'), function (bytes) {
        if (!map) return;
        setRoute(rules.readRoute(bytes), 0);
        $('verdict-text').textContent = rules.check(bytes);
      });
    });
    $('open-paste').addEventListener('click', function () { openMap(Bytes.ofText($('paste').value)); });
    $('solve').addEventListener('click', solve);
    $('stop').addEventListener('click', stopSolving);
    $('save-route').addEventListener('click', function () {
      if (map) download('trasa.route', rules.routeFile(player.steps));
    });
    // A map being drawn is saved as it stands, also while it does not read.
    $('save-map').addEventListener('click', function () {
      if (editor.active()) download('mapa.map', editor.bytes());
      else if (map) download('mapa.map', map.bytes);
    });
    // The gallery: the examples by their names, the real tracks under
    // tracks/ (shown without it).
    function offer(group, names, prefix) {
      names.forEach(function (name) {
        var option = document.createElement('option');
        option.value = prefix + name;
        option.textContent = name.replace(/\.map$/, '');
        group.appendChild(option);
      });
    }
    offer($('example-maps'), Object.keys(examples), '');
    offer($('track-maps'), Object.keys(tracks), 'tracks/');
    $('examples').addEventListener('change', function () { pick($('examples').value); });
    window.addEventListener('resize', function () {
      if (!map || editor.active()) return;
      board.fit(map.width, map.height);
      show(player.shown);
    });
    document.addEventListener('dragover', function (e) { e.preventDefault(); });
    document.addEventListener('drop', function (e) {
      e.preventDefault();
      var file = e.dataTransfer.files[0];
      if (file) file.arrayBuffer().then(function (b) { openMap(new Uint8Array(b)); });
    });
    window.addEventListener('hashchange', openAddress);
  }

  createGame({wasmBinary: wasm}).then(function (m) {
    rules = Rules(m);
    layout = Layout({game: $('game'), track: $('track'), board: $('board'), drive: $('drive'),
                     pad: $('pad'), back: $('back'), legend: $('legend'),
                     legendBox: $('legend-box')}, press);
    board = Board($('board'), rules, layout.room);
    layout.legend(board.colours);
    $('crash-text').style.color = board.colours.crash;
    $('finish').style.borderColor = board.colours.cells.c;
    bridge = WorkerBridge(workerSource, wasm);
    // On a goal no search is needed.
    bridge.answerAtOnce(function (car) { return rules.onGoal(car) ? 0 : undefined; });
    player = Driving(rules);
    race = Race(rules, bridge, board.colours.cars,
                {players: $('players'), computer: $('computer'), giveUp: $('give-up'),
                 turn: $('turn-text'), key: $('race-key'),
                 table: $('race-table'), results: $('race-results'), best: $('race-best')},
                {map: function () { return map; }, shown: function () { return player; },
                 use: function (d, k) { player = d; show(k === undefined ? d.shown : k); },
                 changed: function () { if (map && !editor.active()) showLosses(); },
                 // The track fits the room the panel leaves it.
                 started: function () {
                   $('legend').classList.toggle('race', race.active());
                   $('panel').classList.toggle('race', race.active());
                   if (!map || !editor || editor.active()) return;
                   board.fit(map.width, map.height);
                   show(player.shown);
                 },
                 single: function () {
                   player = Driving(rules);
                   if (editor && editor.active()) player.set(map, [], 0);
                   else setRoute([], 0);
                 }});
    losses = Losses(bridge, rules, function () { return player; }, function () {
      if (map && !race.active()) showLosses();
    });
    editor = Editor({editor: $('editor'), edit: $('edit'), brush: $('brush'), board: $('board'),
                     newMap: $('new-map'), newWidth: $('new-width'), newHeight: $('new-height'),
                     done: $('done')},
                    board, rules, function () { return map; }, drawnMap,
                    function () { setRoute([], 0); });
    Pan($('track'), $('board'), editor.active);
    listen();
    document.body.setAttribute('data-ready', '');
    openAddress();
  });
})();
