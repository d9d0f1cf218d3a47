// The worker of the game page, after the module's script: it runs the
// searches, so that the page never waits for them. Every answer carries the
// job's id and the generation of the map it was asked for.
(function () {
  'use strict';
  var ready = null, openGeneration = -1, job = null, lastProgress = 0;
  // The module's progress while it solves, at most ten times a second.
  self.searchProgress = function (level, reached) {
    var now = Date.now();
    if (!job || now - lastProgress < 100) return;
    lastProgress = now;
    postMessage({kind: 'progress', id: job.id, generation: job.generation,
                 level: level, reached: reached});
  };
  onmessage = function (e) {
    if (e.data.kind === 'wasm') {
      ready = createGame({wasmBinary: e.data.wasm});
      return;
    }
    var asked = e.data;
    ready.then(function (m) {
      if (asked.generation !== openGeneration) {
        var p = m._malloc(Math.max(1, asked.map.length));
        m.HEAPU8.set(asked.map, p);
        m._game_open_map(p, asked.map.length);
        m._free(p);
        openGeneration = asked.generation;
      }
      var answer = {kind: asked.kind, id: asked.id, generation: asked.generation};
      job = asked;
      if (asked.kind === 'hint') {
        var s = asked.state;
        answer.left = m._game_steps_left(s.x, s.y, s.vx, s.vy, s.crashed ? 1 : 0);
      } else if (asked.kind === 'hints') {
        // Many states at once, five numbers each (x, y, vx, vy, crashed):
        // after the first, each is a look-up in the map's table.
        var q = asked.states, lefts = new Int32Array(q.length / 5);
        for (var i = 0; i < lefts.length; ++i) {
          lefts[i] = m._game_steps_left(q[5 * i], q[5 * i + 1], q[5 * i + 2], q[5 * i + 3],
                                        q[5 * i + 4]);
        }
        answer.lefts = lefts;
      } else {
        answer.found = m._game_solve() === 1;
        var t = m._game_text(), n = m._game_text_length();
        answer.text = m.HEAPU8.slice(t, t + n);
      }
      job = null;
      postMessage(answer);
    });
  };
})();
