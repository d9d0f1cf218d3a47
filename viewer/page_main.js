// draw's page: shows the step of the address's #step=K (or the start) and
// moves on the controls' and keys' commands; a move updates the address. The
// car's state at each step and what each next cell would do come from the
// page's WebAssembly module, which drives the route with the programs' own
// rule. After bytes.js, stepper.js and address.js.
(function () {
  'use strict';
  function $(id) { return document.getElementById(id); }
  var data = JSON.parse($('route-data').textContent);
  var last = data.steps, cell = data.cell, left = data.left, top = data.top;
  var inset = (cell - $('coast').width.baseVal.value) / 2;
  var slider = $('slider'), driven = $('driven'), crashes = $('crashes');
  var car = $('car'), coast = $('coast'), shades = $('next-cells').children;
  var text = {
    step: $('step-text'), line: $('line-text'), cell: $('cell-text'),
    speed: $('speed-text'), crash: $('crash-text'), verdict: $('verdict-text')
  };
  text.verdict.textContent = data.verdict;
  function px(x) { return left + (x + 0.5) * cell; }
  function py(y) { return top + (y + 0.5) * cell; }

  // The module reads the map's rows and the route's step characters from its
  // own memory, and drives the route once.
  var bytes = Bytes.fromBase64($('drive-module').textContent);
  var drive = new WebAssembly.Instance(new WebAssembly.Module(bytes), {}).exports;
  var mapText = $('map-cells').textContent, stepText = $('route-steps').textContent;
  var input = drive.page_input(mapText.length + stepText.length);
  var encoder = new TextEncoder(), memory = new Uint8Array(drive.memory.buffer);
  encoder.encodeInto(mapText, memory.subarray(input, input + mapText.length));
  encoder.encodeInto(stepText, memory.subarray(input + mapText.length));
  if (!drive.page_open(mapText.length, stepText.length, data.columns, data.rows,
                       data.start[0], data.start[1], last)) {
    throw new Error('the route of the page does not read');
  }
  var buffer = drive.memory.buffer;
  var state = new Int32Array(buffer, drive.page_state(0), 37);

  // The segments driven so far and the crash marks so far are prefixes of
  // two strings: each segment and mark is drawn from the step that first
  // makes it.
  var segments = new Int32Array(buffer, drive.page_segments(), 5 * drive.page_segment_count());
  // A segment that starts where the one before it ended continues its line.
  var path = '', pathEnds = [0];
  for (var s = 0; s < segments.length; s += 5) {
    if (s === 0 || segments[s] !== segments[s - 3] || segments[s + 1] !== segments[s - 2]) {
      path += 'M' + px(segments[s]) + ' ' + py(segments[s + 1]) + 'L';
    } else {
      path += ' ';
    }
    path += px(segments[s + 2]) + ' ' + py(segments[s + 3]);
    pathEnds.push(path.length);
  }
  var crashMarks = new Int32Array(buffer, drive.page_crash_marks(), 3 * drive.page_crash_count());
  var marks = '', markEnds = [0], arm = 0.3 * cell;
  for (var m = 0; m < crashMarks.length; m += 3) {
    var x = px(crashMarks[m]), y = py(crashMarks[m + 1]);
    marks += 'M' + (x - arm) + ' ' + (y - arm) + 'l' + 2 * arm + ' ' + 2 * arm +
             'm0 ' + -2 * arm + 'l' + -2 * arm + ' ' + 2 * arm;
    markEnds.push(marks.length);
  }

  var current = -1, drivenCount = 0, crashCount = 0;
  function show(k) {
    k = Stepper.clamp(k, last);
    current = k;
    drive.page_state(k);
    slider.value = String(k);
    text.step.textContent = 'krok ' + k + ' z ' + last;
    text.line.hidden = k === 0;
    text.line.textContent = k === 0 ? '' : data.lines[state[4]];
    text.cell.textContent = 'sloupec ' + state[0] + ', radek ' + state[1];
    text.speed.textContent = 'rychlost ' + state[2] + ', ' + state[3];
    text.crash.hidden = !state[5];
    text.verdict.hidden = k !== last;
    // Most steps of a long route drive segments driven before: the paths
    // change only when the counts do, which spares redrawing them.
    if (state[6] !== drivenCount) {
      drivenCount = state[6];
      if (drivenCount) driven.setAttribute('d', path.substring(0, pathEnds[drivenCount]));
      else driven.removeAttribute('d');
    }
    if (state[7] !== crashCount) {
      crashCount = state[7];
      if (crashCount) crashes.setAttribute('d', marks.substring(0, markEnds[crashCount]));
      else crashes.removeAttribute('d');
    }
    car.setAttribute('cx', px(state[0]));
    car.setAttribute('cy', py(state[1]));
    coast.setAttribute('x', left + state[8] * cell + inset);
    coast.setAttribute('y', top + state[9] * cell + inset);
    for (var i = 0; i < 9; ++i) {
      var shade = shades[i], next = 10 + 3 * i;
      shade.setAttribute('x', left + state[next] * cell);
      shade.setAttribute('y', top + state[next + 1] * cell);
      shade.setAttribute('class', String.fromCharCode(state[next + 2]));
    }
    address.changed();
  }
  // The address follows the shown step at most four times a second.
  var address = Address.follower(function () { return '#step=' + current; }, 250);
  function stepOfAddress() { return Stepper.ofText(Address.fields(location.hash).step, last); }

  // The picture opens shrunk to fit the window where it is larger, and zooms
  // in and out by a fifth; at zoom 1 it keeps its own size, pixel for pixel.
  var board = $('board'), pictures = [$('picture'), $('overlay')];
  var fullWidth = pictures[0].width.baseVal.value, fullHeight = pictures[0].height.baseVal.value;
  var zoom = 1, leastZoom = 0.25, ZOOM_STEP = 1.25, MOST_ZOOM = 8;
  // The page's margin, and the least height of the bars above the picture
  // (the style sheet's heights and margins).
  var MARGIN = 12, BARS = MARGIN + 32 + 6 + 20 + 8;
  function setZoom(z) {
    z = Math.min(MOST_ZOOM, Math.max(leastZoom, z));
    if (Math.abs(z - 1) < 1e-9) z = 1;
    zoom = z;
    pictures.forEach(function (svg) {
      svg.style.width = z === 1 ? '' : fullWidth * z + 'px';
      svg.style.height = z === 1 ? '' : fullHeight * z + 'px';
    });
  }
  // Fits the picture, whose top is this far down the page, to the window.
  function fit(top) {
    // The width of the page's layout: a phone's window (innerWidth) grows to
    // a picture wider than the screen.
    var width = document.documentElement.clientWidth - 2 * MARGIN;
    var height = window.innerHeight - top - MARGIN;
    var z = Math.min(1, Math.max(0.01, Math.min(width / fullWidth, height / fullHeight)));
    leastZoom = z / 4;
    setZoom(z);
  }
  // The first fit takes the bars at their least height, so the picture is
  // laid out once, at its size; the first frame fits it again only where
  // they came out taller.
  fit(BARS);
  function measuredFit() { fit(board.getBoundingClientRect().top + window.scrollY); }
  requestAnimationFrame(function () {
    var top = board.getBoundingClientRect().top + window.scrollY;
    if (top > BARS + 0.5) fit(top);
  });
  // A new window size (a phone turned) fits the picture anew.
  window.addEventListener('resize', measuredFit);
  // Zooms keeping the point of the picture under (x, y) of the window there.
  function zoomAt(z, x, y) {
    var r = pictures[0].getBoundingClientRect();
    var fx = (x - r.left) / r.width, fy = (y - r.top) / r.height;
    setZoom(z);
    r = pictures[0].getBoundingClientRect();
    window.scrollBy(r.left + fx * r.width - x, r.top + fy * r.height - y);
  }
  function zoomByKey(factor) {
    var w = document.documentElement.clientWidth, h = window.innerHeight;
    zoomAt(zoom * factor, w / 2, h / 2);
  }
  board.addEventListener('wheel', function (e) {
    if (e.ctrlKey || !e.deltaY) return;
    e.preventDefault();
    zoomAt(e.deltaY < 0 ? zoom * ZOOM_STEP : zoom / ZOOM_STEP, e.clientX, e.clientY);
  }, {passive: false});

  var stepper = Stepper.create({
    slider: slider, prev: $('prev'), play: $('play'), next: $('next'),
    last: function () { return last; },
    shown: function () { return current; },
    show: show,
    ready: function () { return true; }
  });
  // A tap on the picture steps: on its right half to the next step, on its
  // left half back to the one before.
  board.addEventListener('click', function (e) {
    if (e.pointerType !== 'touch') return;
    var r = board.getBoundingClientRect();
    stepper.move(e.clientX >= r.left + r.width / 2 ? current + 1 : current - 1);
  });
  document.addEventListener('keydown', function (e) {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    if (stepper.key(e)) e.preventDefault();
    else if (e.key === '+' || e.key === '=') zoomByKey(ZOOM_STEP);
    else if (e.key === '-' || e.key === '_') zoomByKey(1 / ZOOM_STEP);
    else return;
    e.preventDefault();
  });
  window.addEventListener('hashchange', function () { stepper.move(stepOfAddress()); });
  show(stepOfAddress());
})();
