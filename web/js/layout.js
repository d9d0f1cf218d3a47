// The game page's layout: the room the track has (the window less what the
// controls above it and the pad beside or below it measure), the car kept in
// view on a track larger than that room, the keys given back to the track
// after a pick from a list or a slider, the pad of the nine keypad digits and
// the step back for touch, a line of entries scrolled to whole entries, and
// the legend of the board's colours.
function Layout(ui, pressed) {
  'use strict';
  var MARGIN = 12, GAP = 10;
  // A narrow (phone) window has the pad below the track, a wide one beside it.
  function narrow() { return document.documentElement.clientWidth < 640; }
  // The least side of a cell: smaller cells are hard to see and to tap, and a
  // track that needs them is shown zoomed in, scrolled to the car.
  function least() { return narrow() ? 12 : 8; }
  // A phone shows a track too wide for those whole across with cells down
  // to this side, and follows the car up and down.
  var SMALLEST = 3;
  // The legend is folded on a phone from the start, and open on a desk.
  if (narrow()) ui.legendBox.open = false;

  // Whatever is picked from a list or set on a slider, the keys go back to
  // the track: digits and arrows then drive and step, and change neither the
  // list nor the slider.
  document.addEventListener('change', function (e) {
    var t = e.target;
    if (t.tagName === 'SELECT' || t.type === 'range') {
      t.blur();
      ui.board.focus({preventScroll: true});
    }
  });
  // The pad: each button's digit is pressed as its key is.
  ui.pad.addEventListener('click', function (e) {
    var key = e.target.getAttribute('data-key');
    if (key) pressed(key);
  });
  ui.back.addEventListener('click', function () { pressed('Backspace'); });

  return {
    // The track's room on screen, measured as the page lays out now.
    room: function () {
      var thin = narrow();
      ui.game.classList.toggle('narrow', thin);
      if (!thin) ui.legendBox.open = true;
      var top = ui.track.getBoundingClientRect().top + window.scrollY;
      var pad = ui.drive.getBoundingClientRect();
      var width = document.documentElement.clientWidth - 2 * MARGIN;
      var height = window.innerHeight - top - MARGIN;
      if (thin) height -= pad.height + GAP;
      else width -= pad.width + GAP;
      width = Math.max(width, least());
      height = Math.max(height, least());
      ui.track.style.maxWidth = width + 'px';
      ui.track.style.maxHeight = height + 'px';
      return {width: width, height: height, least: least(), smallest: thin ? SMALLEST : least()};
    },
    // Scrolls a track larger than its room so that this cell (the car's) and
    // two cells around it are in view; it is centred when it was not.
    follow: function (x, y, side) {
      var t = ui.track;
      function along(at, scroll, room) {
        var from = (at - 2) * side, to = (at + 3) * side;
        if (from >= scroll && to <= scroll + room) return scroll;
        return Math.max(0, (at + 0.5) * side - room / 2);
      }
      t.scrollLeft = along(x, t.scrollLeft, t.clientWidth);
      t.scrollTop = along(y, t.scrollTop, t.clientHeight);
    },
    // Scrolls a line of entries to its end, but to the start of an entry:
    // the earliest from which the rest fits, or else the last, so that the
    // line does not start with an entry cut short.
    showEnd: function (line) {
      var items = line.children, left = line.getBoundingClientRect().left - line.scrollLeft;
      if (!items.length) return;
      var end = items[items.length - 1].getBoundingClientRect().right - left;
      function start(i) { return items[i].getBoundingClientRect().left - left; }
      // The entries start further right one after another: the earliest
      // that fits is found by halves (a line of a thousand entries would
      // otherwise be measured a thousand times on each move).
      var k = 0, last = items.length - 1, room = line.clientWidth;
      while (k < last) {
        var mid = (k + last) >> 1;
        if (end - start(mid) > room) k = mid + 1;
        else last = mid;
      }
      line.scrollLeft = start(k);
    },
    // The legend: a swatch of each colour the board takes, with its name.
    // A shade lies over the cell it is drawn on on the board: a next cell
    // over a free one, a crash over a wall, the best route over a free one;
    // a loss is a ring.
    legend: function (colours) {
      var free = colours.cells['.'];
      var items = [
        ['stena', colours.cells.x], ['volno', free], ['start', colours.cells.s],
        ['cil', colours.cells.c], ['dalsi krok', colours.next.f, free],
        ['dalsi krok do cile', colours.next.g, free],
        ['dalsi krok do narazu', colours.next.c, colours.cells.x],
        ['auto', colours.car], ['trasa', colours.route], ['nejlepsi trasa', colours.route, free],
        ['ztrata', colours.next.c, free, 'ring'], ['naraz', colours.crash, free, 'cross']
      ];
      items.forEach(function (item) {
        var span = document.createElement('span'), swatch = document.createElement('i');
        var fill = document.createElement('b');
        // A shade over the cell it is drawn on, as the board shades it.
        swatch.style.background = item[2] || item[1];
        if (item[3] === 'ring') {
          fill.style.border = '2px solid ' + item[1];
          fill.style.borderRadius = '50%';
          fill.style.boxSizing = 'border-box';
        } else if (item[3] === 'cross') {
          // A step that crashed: the board's cross, whoever drove it.
          fill.style.background = ['45deg', '-45deg'].map(function (turn) {
            return 'linear-gradient(' + turn + ',transparent 40%,' + item[1] + ' 40%,' +
                   item[1] + ' 60%,transparent 60%)';
          }).join(',');
        } else {
          fill.style.background = item[1];
          if (item[2]) fill.style.opacity = String(colours.shade);
        }
        swatch.appendChild(fill);
        span.appendChild(swatch);
        span.appendChild(document.createTextNode(item[0]));
        // The one car's colours: a race's cars have the race's key instead.
        if (item[0] === 'auto' || item[0] === 'trasa') span.className = 'one-car';
        ui.legend.appendChild(span);
      });
    }
  };
}
