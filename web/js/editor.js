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
  function paint(e) {
    var at = board.cellAt(e);
    if (at.y < 0 || at.y >= grid.length || at.x < 0 || at.x >= grid[0].length) return;
    var brush = ui.brush.value;
    if (grid[at.y][at.x] === brush) return;
    grid[at.y][at.x] = brush;
    changed();
  }
  ui.board.addEventListener('pointerdown', function (e) { if (grid) paint(e); });
  ui.board.addEventListener('pointermove', function (e) { if (grid && e.buttons === 1) paint(e); });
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
