// The program's side of the page: put into every document of the main frame before its own scripts run.
// It defines window.__CORVANTILE_HOST__ (invoke, listen, ready) and keeps everything else in this closure.
// Calls go to the "corvantile" message handler as {id, cmd, args}; deliveries come as the answers to
// "corvantileDeliver" messages, one JSON array per batch, asked for again as soon as a batch is handled. The first
// of those requests, sent before any call, carries start: true, which tells the program a new document begins;
// every request carries the document's random token, so that a replaced document's requests can be told apart.
// A request the program answers with the error "Ask again" is simply made again.
(function () {
  "use strict";

  var handlers = window.webkit.messageHandlers;
  var calls = handlers.corvantile;
  var deliveries = handlers.corvantileDeliver;
  var listeners = new Map();
  var waiting = new Map();
  var nextId = 1;
  var failure = null;
  var started = false;
  var documentToken = crypto.randomUUID();

  function settle(item) {
    var call = waiting.get(item.id);
    if (call === undefined) return;
    waiting.delete(item.id);
    if (item.ok) call.resolve(item.value);
    else call.reject(new Error(item.value));
  }

  function dispatch(item) {
    var heard = listeners.get(item.event);
    if (heard === undefined) return;
    Array.from(heard).forEach(function (handler) {
      try {
        handler(item.payload);
      } catch (error) {
        console.error("Listener of " + item.event + " failed:", error);
      }
    });
  }

  function pull() {
    var message = failure === null ? { doc: documentToken } : { doc: documentToken, failed: failure };
    failure = null;
    if (!started) {
      message.start = true;
      started = true;
    }
    deliveries.postMessage(message).then(
      function (batch) {
        try {
          JSON.parse(batch).forEach(function (item) {
            if (typeof item.id === "number") settle(item);
            else dispatch(item);
          });
        } catch (error) {
          failure = String(error);
        }
        pull();
      },
      function (error) {
        // The program could not answer in time with a value; what it holds comes with the next answer.
        if (error instanceof Error && error.message === "Ask again") pull();
        else console.error("The program stopped delivering:", error);
      }
    );
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      waiting.set(id, { resolve: resolve, reject: reject });
      try {
        calls.postMessage({ id: id, cmd: cmd, args: args === undefined ? {} : args });
      } catch (error) {
        waiting.delete(id);
        reject(error instanceof Error ? error : new Error(String(error)));
      }
    });
  }

  function listen(event, handler) {
    var heard = listeners.get(event);
    if (heard === undefined) {
      heard = new Set();
      listeners.set(event, heard);
    }
    var registration = function (payload) {
      handler(payload);
    };
    heard.add(registration);
    return function unlisten() {
      heard.delete(registration);
    };
  }

  function ready() {
    calls.postMessage({ ready: true });
  }

  Object.defineProperty(window, "__CORVANTILE_HOST__", {
    value: Object.freeze({ invoke: invoke, listen: listen, ready: ready }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
  pull();
})();
