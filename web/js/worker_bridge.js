// The game page's side of its two workers (worker.js), each with its own
// copy of the module: one answers the steps left, from its table of every
// state's for the map, and the other solves, so that no hint waits for a
// solve, and a solve stopped leaves the table built. The map in the workers
// is the one the page shows: each map opened is a new generation, and
// answers for an older one, or for a hint asked before its asker's latest,
// are dropped. A search still running for a map no longer shown is stopped,
// as the stop button stops a solve: by ending its worker and starting a new
// one.
function WorkerBridge(source, wasm) {
  'use strict';
  var url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  var tables = null, searcher = null, ids = 0, generation = 0, map = null;
  var hint = null;      // the hint asked of the worker: {id, generation, asker, ask, then, kept}
  var waiting = [];     // each asker's latest hint not yet asked: {state, asker, ask, then, kept}
  var asks = 0;         // the hints asked for
  var latest = new Map();  // each asker's latest hint, by its number among them
  var plain = {};       // the asker of a hint asked with none
  var solving = null;   // the solve asked of the worker: {id, generation, then, progress}
  var quick = null;     // answers some hints at once, or gives undefined
  var many = new Map(); // the lists of hints asked for, by id: {generation, then}

  function start() {
    var worker = new Worker(url);
    worker.onmessage = function (e) { answered(e.data); };
    worker.postMessage({kind: 'wasm', wasm: wasm});
    return worker;
  }
  function restartTables() {
    tables.terminate();
    hint = null;
    many.clear();
    tables = start();
  }
  function restartSearcher() {
    searcher.terminate();
    solving = null;
    searcher = start();
  }
  // Asks the worker for a waiting hint once it has none to work on, the
  // latest asked first, so that an asker's hints asked for meanwhile give way
  // to its latest.
  function askWaiting() {
    if (hint || !waiting.length) return;
    var w = waiting.pop();
    hint = {id: ++ids, generation: generation, asker: w.asker, ask: w.ask, then: w.then,
            kept: w.kept};
    tables.postMessage({kind: 'hint', id: hint.id, generation: generation, map: map,
                        state: w.state});
  }
  function unwait(asker) {
    waiting = waiting.filter(function (w) { return w.asker !== asker; });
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
      if (r.generation === generation && (h.kept || latest.get(h.asker) === h.ask)) h.then(r.left);
      askWaiting();
      return;
    }
    if (r.kind === 'hints') {
      var asked = many.get(r.id);
      many.delete(r.id);
      if (asked && r.generation === generation) asked.then(r.lefts);
      return;
    }
    if (!solving || r.id !== solving.id) return;
    var s = solving;
    solving = null;
    if (r.generation === generation) s.then(r.found, r.text);
  }
  tables = start();
  searcher = start();

  return {
    // The map shown from now on. Stops what the worker still does for the
    // map before.
    open: function (bytes) {
      ++generation;
      map = bytes;
      waiting = [];
      latest.clear();
      if (hint || many.size) restartTables();
      if (solving) restartSearcher();
    },
    // The fewest steps to a goal from this state of the car: then(left),
    // left -1 where no goal can be reached. The one question the board asks
    // of the searches: answered at once where quick(state) knows it (today
    // the goal cells; a table of every state's steps left would answer all),
    // else by a search in the worker. Each asker (any value; the cars of a
    // race each have one) is answered only its latest question, or (kept)
    // also any the worker has begun on the map shown: the asker tells for
    // itself whether the answer still stands.
    stepsLeft: function (state, then, kept, asker) {
      if (asker === undefined) asker = plain;
      latest.set(asker, ++asks);
      unwait(asker);
      var known = quick ? quick(state) : undefined;
      if (known !== undefined) {
        then(known);
        return;
      }
      waiting.push({state: state, asker: asker, ask: asks, then: then, kept: !!kept});
      askWaiting();
    },
    answerAtOnce: function (f) { quick = f; },
    // The fewest steps to a goal from each of many states, in one question:
    // then(lefts), a number for each state as stepsLeft gives it, for the
    // map shown only.
    stepsLeftOfAll: function (states, then) {
      var q = new Int32Array(5 * states.length);
      states.forEach(function (s, i) {
        q.set([s.x, s.y, s.vx, s.vy, s.crashed ? 1 : 0], 5 * i);
      });
      var id = ++ids;
      many.set(id, {generation: generation, then: then});
      tables.postMessage({kind: 'hints', id: id, generation: generation, map: map, states: q},
                         [q.buffer]);
    },
    // Solves the open map: then(found, bytes), the route file's bytes or
    // solve's message; progress({level, reached}) meanwhile. False while a
    // solve is running.
    solve: function (then, progress) {
      if (solving || !map) return false;
      solving = {id: ++ids, generation: generation, then: then, progress: progress};
      searcher.postMessage({kind: 'solve', id: solving.id, generation: generation, map: map});
      return true;
    },
    solving: function () { return solving !== null; },
    // Stops a running solve; false where none runs.
    stop: function () {
      if (!solving) return false;
      restartSearcher();
      return true;
    }
  };
}
