// Bytes in the texts of a page: base64 (draw's page holds its module so),
// base64url (the game page's address), hex (the game page's module) and
// ASCII. Shared by draw's page and the game page.
var Bytes = (function () {
  'use strict';
  function ofBinaryString(s) {
    var bytes = new Uint8Array(s.length);
    for (var i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
    return bytes;
  }
  // base64url, with or without "=" padding, as decoders commonly take it: the
  // padding must make the text a whole number of quadruples. Null where the
  // text is not base64url.
  function fromBase64Url(text) {
    var m = /^([A-Za-z0-9_-]*)(={0,2})$/.exec(text);
    if (!m || m[1].length % 4 === 1) return null;
    if (m[2] && (m[1].length + m[2].length) % 4 !== 0) return null;
    return ofBinaryString(atob(m[1].replace(/-/g, '+').replace(/_/g, '/')));
  }
  return {
    // The bytes of base64 text with line breaks (draw's page's module).
    fromBase64: function (text) { return ofBinaryString(atob(text.replace(/\s+/g, ''))); },
    fromBase64Url: fromBase64Url,
    // base64url without padding, as the address holds it.
    toBase64Url: function (bytes) {
      var s = '';
      for (var i = 0; i < bytes.length; i += 0x8000) {
        s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
    },
    fromHex: function (text) {
      var bytes = new Uint8Array(text.length / 2);
      for (var i = 0; i < bytes.length; ++i) bytes[i] = parseInt(text.substr(2 * i, 2), 16);
      return bytes;
    },
    ascii: function (bytes) {
      var s = '';
      for (var i = 0; i < bytes.length; ++i) s += String.fromCharCode(bytes[i]);
      return s;
    },
    ofText: function (text) { return new TextEncoder().encode(text); }
  };
})();
