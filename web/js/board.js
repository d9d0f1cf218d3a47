// The game page's track on its canvas: the map's cells in the picture's
// colours, the grid, the route driven up to the step shown, the nine cells
// the next step can land on shaded by what landing there does, and the car.
// room() gives the room the track has on screen: {width, height} in pixels
// and the least side of a cell, below which the track is shown zoomed in.
function Board(canvas, rules, room) {
  'use strict';
  var colours = rules.colours();
  var cell = 24;
  // No grid on cells smaller than this: it would hide them.
  var GRID_LEAST = 5;
  function gridLines(g, width, height) {
    if (cell < GRID_LEAST) return;
    g.strokeStyle = colours.grid;
    g.lineWidth = 1;
    g.beginPath();
    for (var i = 0; i <= width; ++i) { g.moveTo(i * cell + 0.5, 0); g.lineTo(i * cell + 0.5, height * cell); }
    for (var j = 0; j <= height; ++j) { g.moveTo(0, j * cell + 0.5); g.lineTo(width * cell, j * cell + 0.5); }
    g.stroke();
  }
  // Sizes a canvas for a grid of width x height cells, drawn at the
  // screen's own pixels (a phone has three to a CSS pixel) as far as it
  // stays within 16 million of them; its size is set only where it changes,
  // which would clear it and make it anew. Gives the scale.
  function size(target, width, height) {
    var w = width * cell, h = height * cell;
    var scale = Math.max(1, Math.min(Math.round(window.devicePixelRatio || 1),
                                     Math.floor(Math.sqrt(16e6 / (w * h)))));
    if (target.width !== w * scale) target.width = w * scale;
    if (target.height !== h * scale) target.height = h * scale;
    return scale;
  }
  // Cells of a grid of width x height on this canvas, each of the colour of
  // its character, and the grid.
  function paint(target, width, height, at) {
    var scale = size(target, width, height), g = target.getContext('2d');
    g.setTransform(scale, 0, 0, scale, 0, 0);
    for (var y = 0; y < height; ++y) {
      for (var x = 0; x < width; ++x) {
        g.fillStyle = colours.cells[at(x, y)] || colours.cells['.'];
        g.fillRect(x * cell, y * cell, cell, cell);
      }
    }
    gridLines(g, width, height);
    return g;
  }
  // The board's size on the page, in CSS pixels.
  function place(width, height) {
    canvas.style.width = width * cell + 'px';
    canvas.style.height = height * cell + 'px';
  }
  // The editor's cells, painted on the board itself.
  function cells(width, height, at) {
    drawn = null;
    place(width, height);
    return paint(canvas, width, height, at);
  }
  // The map's cells and grid as last painted, in a canvas off the page: a
  // redraw of the same map at the same size copies them in one go (tens of
  // thousands of cells on a large map would take most of a move's time),
  // and draws the route, the shaded cells and the cars over them.
  var base = null;  // {canvas, map, cell, ratio}
  // What the last drawing of one car showed, which a redraw with the same
  // (an answer that changed only the panel) need not draw again.
  var drawn = null;  // {map, cars, length, shown, best, marks, cell, ratio}
  function same(a, b) {
    return a && b && a.map === b.map && a.cars === b.cars && a.length === b.length &&
        a.shown === b.shown && a.best === b.best && a.marks === b.marks && a.cell === b.cell &&
        a.ratio === b.ratio;
  }
  function mapCells(map) {
    place(map.width, map.height);
    var ratio = window.devicePixelRatio;
    if (!base || base.map !== map || base.cell !== cell || base.ratio !== ratio) {
      base = {canvas: base ? base.canvas : document.createElement('canvas'), map: map,
              cell: cell, ratio: ratio};
      paint(base.canvas, map.width, map.height, rules.cell);
    }
    var scale = size(canvas, map.width, map.height), g = canvas.getContext('2d');
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.globalAlpha = 1;
    g.drawImage(base.canvas, 0, 0);
    g.setTransform(scale, 0, 0, scale, 0, 0);
    return g;
  }
  function centre(v) { return (v + 0.5) * cell; }
  // The line through these cars' cells up to step `last`, in this colour.
  function route(g, cars, last, colour) {
    g.strokeStyle = colour;
    g.beginPath();
    g.moveTo(centre(cars[0].x), centre(cars[0].y));
    for (var s = 1; s <= last; ++s) g.lineTo(centre(cars[s].x), centre(cars[s].y));
    g.stroke();
  }
  // A cross where a step up to `last` crashed, as on draw's page.
  function crosses(g, cars, last) {
    g.strokeStyle = colours.crash;
    g.beginPath();
    for (var s = 1; s <= last; ++s) {
      if (!cars[s].crash) continue;
      var r = 0.3 * cell, x = centre(cars[s].x), y = centre(cars[s].y);
      g.moveTo(x - r, y - r); g.lineTo(x + r, y + r);
      g.moveTo(x + r, y - r); g.lineTo(x - r, y + r);
    }
    g.stroke();
  }
  // A ring at each of these steps up to `last` (steps that lost time), in
  // this colour, apart from the crosses.
  function rings(g, cars, marks, last, colour) {
    g.strokeStyle = colour;
    g.beginPath();
    // One ring a cell, however many steps lost time there: a long route's
    // hundreds of thousands of rings would take the canvas seconds.
    var ringed = new Set();
    (marks || []).forEach(function (k) {
      if (k > last) return;
      var at = cars[k].x * 65536 + cars[k].y;
      if (ringed.has(at)) return;
      ringed.add(at);
      g.moveTo(centre(cars[k].x) + 0.45 * cell, centre(cars[k].y));
      g.arc(centre(cars[k].x), centre(cars[k].y), 0.45 * cell, 0, 2 * Math.PI);
    });
    g.stroke();
  }
  // The cars, {x, y, colour}, as discs; cars on one cell share it, each a
  // smaller disc of its own around the cell's centre, so that none hides
  // another.
  function discs(g, list) {
    list.forEach(function (c) {
      var on = list.filter(function (o) { return o.x === c.x && o.y === c.y; });
      // A car stays a few pixels across on the smallest cells.
      var at = on.indexOf(c), x = centre(c.x), y = centre(c.y), r = Math.max(0.3 * cell, 2.5);
      if (on.length > 1) {
        var angle = -0.75 * Math.PI + 2 * Math.PI * at / on.length;
        r = Math.max(0.2 * cell, 2);
        x += 0.24 * cell * Math.cos(angle);
        y += 0.24 * cell * Math.sin(angle);
      }
      g.fillStyle = c.colour;
      g.beginPath();
      g.arc(x, y, r, 0, 2 * Math.PI);
      g.fill();
    });
  }
  return {
    colours: colours,
    // The side of a cell on screen: the map fits its room, up to 48 pixels;
    // one too large for it fits its width where its cells can be as small
    // as r.smallest, and is otherwise shown with cells of r.least.
    fit: function (width, height) {
      var r = room();
      var fits = Math.floor(Math.min(r.width / width, r.height / height));
      var least = Math.min(r.least, Math.max(r.smallest, Math.floor(r.width / width)));
      cell = Math.max(least, Math.min(48, fits));
    },
    side: function () { return cell; },
    // The cell under a pointer event: {x, y}, which may lie off the grid.
    cellAt: function (e) {
      var r = canvas.getBoundingClientRect();
      return {x: Math.floor((e.clientX - r.left) / cell), y: Math.floor((e.clientY - r.top) / cell)};
    },
    // One cell of a map being drawn, changed to this character.
    paintCell: function (x, y, ch) {
      drawn = null;
      var g = canvas.getContext('2d');
      g.fillStyle = colours.cells[ch] || colours.cells['.'];
      g.fillRect(x * cell, y * cell, cell, cell);
      g.strokeStyle = colours.grid;
      g.lineWidth = 1;
      g.strokeRect(x * cell + 0.5, y * cell + 0.5, cell, cell);
    },
    // The rows of cell characters of a map being drawn.
    drawRows: function (rows) {
      cells(rows[0].length, rows.length, function (x, y) { return rows[y][x]; });
    },
    // The map with the route up to step `shown` of these cars (the car at
    // each step, from the start), a cross where a step crashed as on draw's
    // page; where given, the best route (its cars) faintly and a ring at
    // each step in `marks` (the steps that lost time); in a race (race.js's
    // drawing()), in the colour of the car whose turn it is, with the other
    // cars' whole routes, crosses and rings in their own colours and the
    // cars over the shaded next cells.
    draw: function (map, cars, shown, race, best, marks) {
      var now = race ? null : {map: map, cars: cars, length: cars.length, shown: shown,
                               best: best, marks: (marks || []).join(), cell: cell,
                               ratio: window.devicePixelRatio};
      if (same(now, drawn)) return;
      drawn = now;
      var g = mapCells(map);
      g.lineWidth = Math.max(1, 0.12 * cell);
      g.lineJoin = g.lineCap = 'round';
      if (best) {
        g.globalAlpha = colours.shade;
        route(g, best, best.length - 1, colours.route);
        g.globalAlpha = 1;
      }
      var others = race ? race.others : [];
      others.forEach(function (o) {
        route(g, o.cars, o.cars.length - 1, o.colour);
        crosses(g, o.cars, o.cars.length - 1);
        rings(g, o.cars, o.marks, o.cars.length - 1, o.colour);
      });
      route(g, cars, shown, race ? race.colour : colours.route);
      crosses(g, cars, shown);
      // The one car's rings in the shade of a crashing next cell; a race's
      // in each car's colour.
      rings(g, cars, marks, shown, race ? race.colour : colours.next.c);
      var car = cars[shown];
      // A car parked on a goal has no next step to shade.
      if (!rules.onGoal(car)) {
        g.globalAlpha = colours.shade;
        rules.nextCells(car).forEach(function (next) {
          g.fillStyle = colours.next[next.kind];
          g.fillRect(next.x * cell, next.y * cell, cell, cell);
        });
        g.globalAlpha = 1;
      }
      var list = others.map(function (o) {
        var end = o.cars[o.cars.length - 1];
        return {x: end.x, y: end.y, colour: o.colour};
      });
      list.push({x: car.x, y: car.y, colour: race ? race.colour : colours.car});
      discs(g, list);
    }
  };
}
