// The game page's side of its worker (worker.js), which searches with its
// own copy of the module. The map in the worker is the one the page shows:
// each map opened is a new generation, and answers for an older one, or for
// a hint asked before the latest, are dropped. A search still running for a
// map no longer shown is stopped, as the stop button stops a solve: by
// ending the worker and starting a new one.
function WorkerBridge(source, wasm) {
  'use strict';
  var url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  var worker = null, ids = 0, generation = 0, map = null;
  var hint = null;      // the hint asked of the worker: {id, generation, ask, then, kept}
  var waiting = null;   // the latest hint not yet asked: {state, ask, then, kept}
  var asks = 0;         // the hints asked for; only the latest one's answer is shown
  var solving = null;   // the solve asked of the worker: {id, generation, then, progress}
  var quick = null;     // answers some hints at once, or gives undefined

  function start() {
    worker = new Worker(url);
    worker.onmessage = function (e) { answered(e.data); };
    worker.postMessage({kind: 'wasm', wasm: wasm});
  }
  function restart() {
    worker.terminate();
    hint = solving = null;
    start();
  }
  // Asks the worker for the waiting hint once it has none to work on, so
  // that hints asked for meanwhile give way to the latest.
  function askWaiting() {
    if (hint || !waiting) return;
    hint = {id: ++ids, generation: generation, ask: waiting.ask, then: waiting.then,
            kept: waiting.kept};
    worker.postMessage({kind: 'hint', id: hint.id, generation: generation, map: map,
                        state: waiting.state});
    waiting = null;
  }
  function answered(r) {
    if (r.kind === 'progress') {
      if (solving && r.id === solving.id && r.generation === generation) solving.progress(r);
      return;
    }
    if (r.kind === 'hint') {
      if (!hint || r.id !== hint.id) return;
      var h = hint;
      hint = null;
      if (r.generation === generation && (h.ask === asks || h.kept)) h.then(r.left);
      askWaiting();
      return;
    }
    if (!solving || r.id !== solving.id) return;
    var s = solving;
    solving = null;
    if (r.generation === generation) s.then(r.found, r.text);
  }
  start();

  return {
    // The map shown from now on. Stops what the worker still does for the
    // map before.
    open: function (bytes) {
      ++generation;
      map = bytes;
      waiting = null;
      ++asks;
      if (hint || solving) restart();
    },
    // The fewest steps to a goal from this state of the car: then(left),
    // left -1 where no goal can be reached. The one question the board asks
    // of the searches: answered at once where quick(state) knows it (today
    // the goal cells; a table of every state's steps left would answer all),
    // else by a search in the worker. An answer comes only for the latest
    // question, or (kept) for any the worker has begun on the map shown:
    // its asker tells for itself whether it still stands.
    stepsLeft: function (state, then, kept) {
      ++asks;
      var known = quick ? quick(state) : undefined;
      if (known !== undefined) {
        waiting = null;
        then(known);
        return;
      }
      waiting = {state: state, ask: asks, then: then, kept: !!kept};
      askWaiting();
    },
    answerAtOnce: function (f) { quick = f; },
    // Solves the open map: then(found, bytes), the route file's bytes or
    // solve's message; progress({level, reached}) meanwhile. False while a
    // solve is running.
    solve: function (then, progress) {
      if (solving || !map) return false;
      solving = {id: ++ids, generation: generation, then: then, progress: progress};
      worker.postMessage({kind: 'solve', id: solving.id, generation: generation, map: map});
      return true;
    },
    solving: function () { return solving !== null; },
    // Stops a running solve; false where none runs.
    stop: function () {
      if (!solving) return false;
      restart();
      return true;
    }
  };
}
