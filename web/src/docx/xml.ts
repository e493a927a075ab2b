// Text and attribute values for the document's XML. Characters that XML 1.0
// forbids (controls other than tab, line feed and carriage return, U+FFFE,
// U+FFFF, lone surrogates) are dropped: a transcript holding one would
// otherwise give a file that word processors refuse to open.

function allowed(code: number): boolean {
  if (code === 0x9 || code === 0xa || code === 0xd) return true;
  if (code < 0x20) return false;
  if (code >= 0xd800 && code <= 0xdfff) return false;
  return code !== 0xfffe && code !== 0xffff;
}

export function xmlSafe(text: string): string {
  let out = '';
  for (const ch of text) if (allowed(ch.codePointAt(0)!)) out += ch;
  return out;
}

const ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' };

export function xmlEscape(text: string): string {
  return xmlSafe(text).replace(/[&<>"']/g, (ch) => ENTITIES[ch]!);
}
