// The game's rules, all in the WebAssembly module (web/game_module.cc): a
// map opened, a car driven, the cells it can reach next, a clicked cell or
// a pressed digit as an acceleration, route files written, read and
// checked, and the colours of draw's picture. A car is {x, y, vx, vy,
// crashed: whether it has crashed so far, crash: whether its last step did};
// an acceleration is the module's index of it, 0 to 8.
function Rules(game) {
  'use strict';
  // Bytes in and out of the module's memory.
  function call(name, bytes) {
    var p = game._malloc(Math.max(1, bytes.length));
    game.HEAPU8.set(bytes, p);
    var r = game['_' + name](p, bytes.length);
    game._free(p);
    return r;
  }
  function said() {
    var p = game._game_text(), n = game._game_text_length();
    return game.HEAPU8.slice(p, p + n);
  }
  function numbers(count) {
    return new Int32Array(game.HEAP32.buffer, game._game_numbers(), count).slice();
  }
  return {
    // Opens a map: {width, height, startX, startY}, or {message} with solve's
    // message when it does not read.
    openMap: function (bytes) {
      if (!call('game_open_map', bytes)) return {message: Bytes.ascii(said())};
      var n = numbers(4);
      return {width: n[0], height: n[1], startX: n[2], startY: n[3]};
    },
    // The cell character at (x, y) of the open map.
    cell: function (x, y) { return String.fromCharCode(game._game_cell(x, y)); },
    start: function (map) {
      return {x: map.startX, y: map.startY, vx: 0, vy: 0, crashed: false, crash: false};
    },
    drive: function (car, a) {
      var crash = game._game_drive(car.x, car.y, car.vx, car.vy, car.crashed ? 1 : 0, a) === 1;
      var n = numbers(5);
      return {x: n[0], y: n[1], vx: n[2], vy: n[3], crashed: n[4] === 1, crash: crash};
    },
    // A number for the car's state in the search: the same for cars in the
    // same state (the same steps left), different for different ones.
    stateKey: function (car) {
      return game._game_state_key(car.x, car.y, car.vx, car.vy, car.crashed ? 1 : 0);
    },
    onGoal: function (car) { return game._game_on_goal(car.x, car.y) === 1; },
    // The nine next cells, row by row on screen: {x, y, kind}, kind 'f' free,
    // 'g' goal, 'c' crash.
    nextCells: function (car) {
      game._game_next_cells(car.x, car.y, car.vx, car.vy);
      var n = numbers(27), cells = [];
      for (var i = 0; i < 9; ++i) {
        cells.push({x: n[3 * i], y: n[3 * i + 1], kind: String.fromCharCode(n[3 * i + 2])});
      }
      return cells;
    },
    // The acceleration that lands the car on cell (x, y), or -1.
    accelerationToCell: function (car, x, y) {
      return game._game_acceleration_to_cell(car.x, car.y, car.vx, car.vy, x, y);
    },
    // The acceleration of a key (a keypad digit), or -1.
    accelerationOfKey: function (key) {
      return key.length === 1 ? game._game_acceleration_of_key(key.charCodeAt(0)) : -1;
    },
    // The keypad digit of an acceleration.
    keyOfAcceleration: function (a) { return String.fromCharCode(game._game_keypad_digit(a)); },
    // The bytes of the route file of these accelerations.
    routeFile: function (steps) {
      call('game_route_file', new Uint8Array(steps));
      return said();
    },
    // The accelerations of a route file's bytes, as test reads them.
    readRoute: function (bytes) {
      call('game_read_route', bytes);
      return Array.from(said());
    },
    // Whether the route file just read (before any other call) stopped at a
    // step test refuses.
    routeRefused: function () { return numbers(1)[0] === 1; },
    // The line test prints for a route file's bytes.
    check: function (bytes) {
      call('game_check', bytes);
      return Bytes.ascii(said());
    },
    colours: function () {
      game._game_colours();
      return JSON.parse(Bytes.ascii(said()));
    }
  };
}
