#include "shell/gtk/ipc_script.h"

#include "base/json_quote.h"

namespace shell::gtk {

// Each command goes out as one JSON text (shell/page_message.h), built by
// concatenation so that the arguments are serialised once, by JSON.stringify,
// and reach the command byte for byte: {"k":key,"c":name,"a":arguments}, or
// "b":base64 bytes for an ArrayBuffer or typed array. A name that is not a
// text goes as "x" with its JSON form, so that the native side can name it
// in its answer but never take it for a command. One text rather than an
// object of parts: the toolkit copies an object over member by member, loses
// the order of its keys, turns a typed array into a plain object and never
// answers a message that holds a function, so the arguments stay in
// JSON.stringify's hands and the bytes in base64.
// The handler's postMessage is bound before any page script runs, so a page
// that replaces it later never sees the key. The native side answers as
// shell/page_reply.h says: null, a boolean or a small integer as itself, any
// other value as its JSON text, an error as an object holding it.
// Events come in through emit(event, payloadJsonText), which the native side
// calls with arguments, never with built script; so do channel messages,
// through toChannel(id, payloadJsonText), for a channel the page made with
// channel(callback) (its id goes out as a command argument) and drops with
// dropChannel(id); the native side sends an
// event only while the page listens to it, so listen() asks for a name with
// its first handler ("plugin:event|listen") and gives it up with its last.
// `label` is the window's label as the shell knows it.
namespace {
constexpr std::string_view kKeyMark = "@KEY@";
constexpr std::string_view kLabelMark = "'@LABEL@'";
constexpr std::string_view kAutomationMark = "'@AUTOMATION@'";
constexpr std::string_view kMediaMark = "'@MEDIA@'";
constexpr std::string_view kScript = R"JS((() => {
  if (window.__KARVO_INTERNALS__) return;
  const key = '@KEY@';
  const label = '@LABEL@';
  const automation = '@AUTOMATION@';
  const mediaBase = '@MEDIA@';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.karvo;
  const post = handler ? handler.postMessage.bind(handler) : null;
  const listeners = new Map();
  const channels = new Map();
  let nextChannel = 1;
  const toBase64 = (bytes) => {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  };
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const isView = ArrayBuffer.isView;
  const head = '{"k":"' + key + '",';
  const settle = (reply) => {
    if (typeof reply === 'string') return parse(reply);
    if (reply !== null && typeof reply === 'object') throw reply.error;
    return reply;
  };
  const failed = (e) => { throw (e && e.message) || String(e); };
  const invoke = (command, args) => {
    if (!post) return Promise.reject('native bridge is not available in this page');
    const name = typeof command === 'string' ? '"c":' + stringify(command) : '"x":' + stringify(String(stringify(command)));
    let body;
    if (args instanceof ArrayBuffer) body = ',"b":"' + toBase64(new Uint8Array(args)) + '"}';
    else if (isView(args)) body = ',"b":"' + toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) + '"}';
    else body = ',"a":' + stringify(args === undefined ? {} : args) + '}';
    return post(head + name + body).then(settle, failed);
  };
  const native = (command, event) => {
    if (post) invoke(command, { event }).catch((e) => console.error(command, event, e));
  };
  const listen = (event, fn) => {
    let set = listeners.get(event);
    if (!set) { set = new Set(); listeners.set(event, set); }
    if (set.size === 0) native('plugin:event|listen', event);
    set.add(fn);
    return () => {
      if (set.delete(fn) && set.size === 0) native('plugin:event|unlisten', event);
    };
  };
  const emit = (event, payloadText) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    const payload = parse(payloadText);
    for (const fn of Array.from(set)) {
      try { fn(payload); } catch (e) { console.error(e); }
    }
  };
  const channel = (fn) => {
    const id = nextChannel++;
    channels.set(id, fn);
    return id;
  };
  const dropChannel = (id) => { channels.delete(id); };
  const toChannel = (id, payloadText) => {
    const fn = channels.get(id);
    if (!fn) return;
    try { fn(JSON.parse(payloadText)); } catch (e) { console.error(e); }
  };
  const internals = { invoke, listen, emit, channel, dropChannel, toChannel, label };
  if (automation) internals.automation = true;
  if (mediaBase) internals.mediaBase = mediaBase;
  Object.defineProperty(window, '__KARVO_INTERNALS__', {
    value: Object.freeze(internals),
    writable: false, configurable: false,
  });
})();)JS";
}  // namespace

std::string ipc_script(std::string_view key, std::string_view label, bool automation, std::string_view media_base) {
  std::string script(kScript);
  script.replace(script.find(kKeyMark), kKeyMark.size(), key);
  // A JSON string is a script string literal; the label is the page's own
  // text (open_window), so it goes in quoted, never as it stands.
  script.replace(script.find(kLabelMark), kLabelMark.size(), tavro::base::json_quoted(label));
  script.replace(script.find(kAutomationMark), kAutomationMark.size(), automation ? "true" : "false");
  script.replace(script.find(kMediaMark), kMediaMark.size(), tavro::base::json_quoted(media_base));
  return script;
}

}  // namespace shell::gtk
