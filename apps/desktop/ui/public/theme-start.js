// Puts "light" or "dark" on the document before the interface starts, so the first paint has the right colours.
// The rule is the one the interface applies once it runs: dark for "dark", and for "system" (or nothing stored)
// only when the system prefers dark.
(function () {
  var stored = null;
  try {
    stored = window.localStorage.getItem('corvantile-theme');
  } catch (e) {
    stored = null;
  }
  var dark = stored === 'dark' || (stored !== 'light' && window.matchMedia('(prefers-color-scheme: dark)').matches);
  var root = document.documentElement;
  root.classList.remove('light', 'dark');
  root.classList.add(dark ? 'dark' : 'light');
})();
