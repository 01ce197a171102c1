// The host check page: the smallest page that uses the host bridge (docs/host-bridge.md) as the interface does,
// for the program's end-to-end tests. It records what it receives in window.__hostcheck__:
//   events   every event heard, as {event, payload}, in arrival order
//   calls    every call made through invoke, as {cmd, args, done, ok, value, error}
//   invoke(cmd, args)  calls the host and resolves with that call's record once it is answered
//   problems what went wrong outside a call (no host object)
(function () {
  "use strict";

  var EVENTS = [
    "download-progress",
    "segment-progress",
    "download-status",
    "download-added",
    "download-updated",
    "download-removed",
    "queue-started",
    "queue-completed",
    "credential-required",
    "core-error",
    "backend-log",
    "show-new-download-dialog",
    "show-batch-download-dialog",
    "window-close-requested",
    "menu-action",
    "tray-click",
  ];

  var record = { events: [], calls: [], problems: [] };
  window.__hostcheck__ = record;

  var host = window.__CORVANTILE_HOST__;
  if (!host) {
    record.problems.push("window.__CORVANTILE_HOST__ is missing");
    return;
  }

  record.invoke = function (cmd, args) {
    var call = { cmd: cmd, args: args || {}, done: false, ok: null, value: null, error: null };
    record.calls.push(call);
    return host.invoke(cmd, call.args).then(
      function (value) {
        call.ok = true;
        call.value = value;
        call.done = true;
        return call;
      },
      function (error) {
        call.ok = false;
        call.error = error instanceof Error ? error.message : String(error);
        call.done = true;
        return call;
      }
    );
  };

  EVENTS.forEach(function (name) {
    host.listen(name, function (payload) {
      record.events.push({ event: name, payload: payload });
    });
  });
  host.ready();
  record.invoke("host:window.intercept_close", {});
})();
