// Drawing a map on the game page: the rows of cells are the editor's, and
// after every change their text is opened as any map is (by opened(bytes)),
// so the message shown is load_map's.
function Editor(ui, board, rules, shownMap, opened, closed) {
  'use strict';
  var grid = null;  // while drawing: the rows of cell characters
  function bytes() {
    return Bytes.ofText(grid.map(function (row) { return row.join('') + '\r\n'; }).join(''));
  }
  // Draws these rows from now on, or (null) no longer.
  function drawing(rows) {
    grid = rows;
    ui.editor.hidden = !rows;
    ui.edit.hidden = !!rows;
  }
  function changed() {
    opened(bytes());
    board.drawRows(grid);
  }
  function start(rows) {
    drawing(rows);
    board.fit(rows[0].length, rows.length);
    changed();
  }
  // A stroke paints every cell on the line between the cells of two pointer
  // events, so that a fast drag leaves no gaps. Each cell is drawn on its
  // own as it changes; the map is opened once, when the stroke ends.
  var last = null, painted = false;
  function paintCell(x, y, brush) {
    if (y < 0 || y >= grid.length || x < 0 || x >= grid[0].length) return;
    if (grid[y][x] === brush) return;
    grid[y][x] = brush;
    board.paintCell(x, y, brush);
    painted = true;
  }
  function paintTo(e) {
    var at = board.cellAt(e), from = last || at, brush = ui.brush.value;
    var n = Math.max(Math.abs(at.x - from.x), Math.abs(at.y - from.y));
    for (var i = 0; i <= n; ++i) {
      var t = n ? i / n : 0;
      paintCell(Math.round(from.x + (at.x - from.x) * t), Math.round(from.y + (at.y - from.y) * t),
                brush);
    }
    last = at;
  }
  function endStroke() {
    last = null;
    if (!grid || !painted) return;
    painted = false;
    opened(bytes());
  }
  ui.board.addEventListener('pointerdown', function (e) {
    if (!grid) return;
    ui.board.setPointerCapture(e.pointerId);
    last = null;
    paintTo(e);
  });
  ui.board.addEventListener('pointermove', function (e) {
    if (grid && last && e.buttons === 1) paintTo(e);
  });
  ui.board.addEventListener('pointerup', endStroke);
  ui.board.addEventListener('pointercancel', endStroke);
  // Drawing starts from the open map, or from an empty grid.
  ui.edit.addEventListener('click', function () {
    var map = shownMap();
    if (!map) {
      ui.newMap.click();
      return;
    }
    var rows = [];
    for (var y = 0; y < map.height; ++y) {
      rows.push([]);
      for (var x = 0; x < map.width; ++x) rows[y].push(rules.cell(x, y));
    }
    start(rows);
  });
  ui.newMap.addEventListener('click', function () {
    var w = Math.max(1, Math.min(255, Math.floor(Number(ui.newWidth.value)) || 1));
    var h = Math.max(1, Math.min(255, Math.floor(Number(ui.newHeight.value)) || 1));
    var rows = [];
    for (var y = 0; y < h; ++y) {
      rows.push([]);
      for (var x = 0; x < w; ++x) rows[y].push('.');
    }
    start(rows);
  });
  // Drawing ends with a map that reads; false while the drawn one does not.
  function finish() {
    if (!shownMap()) return false;
    drawing(null);
    closed();
    return true;
  }
  ui.done.addEventListener('click', finish);
  return {
    active: function () { return grid !== null; },
    // The text of the map being drawn, as it stands, also while it does not read.
    bytes: bytes,
    finish: finish,
    // Another map was opened: drawing ends.
    stop: function () { drawing(null); }
  };
}
