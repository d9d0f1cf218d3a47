// The page's address, shared by draw's page and the game page: its fields,
// and writing it at most a few times a second.
var Address = (function () {
  'use strict';
  // The fields of #a=1&b=2 as {a: '1', b: '2'}; a field without "=" is ''.
  // A link copied from a page that escapes its address (base64's "=" as
  // %3D) reads as the link itself; an escape that does not decode is left
  // as it stands.
  function fields(hash) {
    var out = {};
    hash = hash.replace(/^#/, '');
    try {
      hash = decodeURIComponent(hash);
    } catch (e) {
      // Not escaped text: read as it is.
    }
    hash.split('&').forEach(function (part) {
      var at = part.indexOf('=');
      if (part) out[at < 0 ? part : part.slice(0, at)] = at < 0 ? '' : part.slice(at + 1);
    });
    return out;
  }
  // The browser refuses address changes that come too often (a held arrow
  // key), so the address follows the page at most once every `wait`
  // milliseconds, and always ends on what write() gives last. write() gives
  // the new fragment, or null to leave the address as it is. Its own writes
  // fire no hashchange: a hashchange is a link the user set, which the page
  // opens at once, so that a write still waiting then writes its state.
  function follower(write, wait) {
    var timer = 0, time = -Infinity;
    function update() {
      timer = 0;
      time = performance.now();
      var hash = write();
      if (hash !== null && location.hash !== hash) {
        history.replaceState(null, '', hash || location.pathname);
      }
    }
    return {
      changed: function () {
        if (timer) return;
        var left = time + wait - performance.now();
        if (left <= 0) update();
        else timer = setTimeout(update, left);
      }
    };
  }
  return {fields: fields, follower: follower};
})();
