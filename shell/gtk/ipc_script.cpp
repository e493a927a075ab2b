#include "shell/gtk/ipc_script.h"

namespace shell::gtk {

// Commands go out as {c: name, a: JSON text of the arguments} or, for an
// ArrayBuffer or typed array, {c: name, b: base64 bytes}. The native side
// answers with the text of {"ok":true,"value":…} or {"ok":false,"error":…}.
// Events come in through emit(event, payloadJsonText), which the native side
// calls with arguments, never with built script.
const std::string_view kIpcScript = R"JS((() => {
  if (window.__KARVO_INTERNALS__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.karvo;
  const listeners = new Map();
  const toBase64 = (bytes) => {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  };
  const invoke = (command, args) => {
    if (!handler) return Promise.reject('native bridge is not available in this page');
    let message;
    if (args instanceof ArrayBuffer) message = { c: String(command), b: toBase64(new Uint8Array(args)) };
    else if (ArrayBuffer.isView(args)) message = { c: String(command), b: toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) };
    else message = { c: String(command), a: JSON.stringify(args === undefined ? {} : args) };
    return handler.postMessage(message).then((text) => {
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.error;
    }, (e) => { throw (e && e.message) || String(e); });
  };
  const listen = (event, fn) => {
    let set = listeners.get(event);
    if (!set) { set = new Set(); listeners.set(event, set); }
    set.add(fn);
    return () => { set.delete(fn); };
  };
  const emit = (event, payloadText) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    const payload = JSON.parse(payloadText);
    for (const fn of Array.from(set)) {
      try { fn(payload); } catch (e) { console.error(e); }
    }
  };
  Object.defineProperty(window, '__KARVO_INTERNALS__', {
    value: Object.freeze({ invoke, listen, emit }),
    writable: false, configurable: false,
  });
})();)JS";

}  // namespace shell::gtk
