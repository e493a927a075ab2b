import { strFromU8, unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { crc32 } from './crc32';
import { buildDocx, type DocxParagraph } from './docx';
import { buildZip } from './zip';

const bytes = (text: string) => new TextEncoder().encode(text);
const partsOf = (paragraphs: DocxParagraph[]) => {
  const files = unzipSync(buildDocx(paragraphs));
  return Object.fromEntries(Object.entries(files).map(([name, data]) => [name, strFromU8(data)]));
};

describe('crc32', () => {
  it.each([
    ['abc', 0x352441c2],
    ['', 0],
    ['The quick brown fox jumps over the lazy dog', 0x414fa339],
  ])('of %j', (text, expected) => {
    expect(crc32(bytes(text))).toBe(expected);
  });
});

describe('the ZIP container', () => {
  const zip = buildZip([
    { path: 'a.txt', data: 'abc' },
    { path: '总结.md', data: new Uint8Array([1, 2, 3, 4]) },
  ]);
  const view = new DataView(zip.buffer);

  it('writes every local header field as fixed', () => {
    const fields = {
      signature: view.getUint32(0, true),
      versionNeeded: view.getUint16(4, true),
      flags: view.getUint16(6, true),
      method: view.getUint16(8, true),
      time: view.getUint16(10, true),
      date: view.getUint16(12, true),
      crc: view.getUint32(14, true),
      compressed: view.getUint32(18, true),
      uncompressed: view.getUint32(22, true),
      nameLength: view.getUint16(26, true),
      extraLength: view.getUint16(28, true),
    };
    expect(fields).toEqual({
      signature: 0x04034b50, versionNeeded: 20, flags: 0x0800, method: 0, time: 0, date: 33,
      crc: 0x352441c2, compressed: 3, uncompressed: 3, nameLength: 5, extraLength: 0,
    });
    expect(new TextDecoder().decode(zip.subarray(30, 35))).toBe('a.txt');
    expect(new TextDecoder().decode(zip.subarray(35, 38))).toBe('abc');
  });

  it('ends with a directory that points at each local header', () => {
    const end = zip.length - 22;
    expect(view.getUint32(end, true)).toBe(0x06054b50);
    expect([view.getUint16(end + 4, true), view.getUint16(end + 6, true)]).toEqual([0, 0]);
    expect([view.getUint16(end + 8, true), view.getUint16(end + 10, true)]).toEqual([2, 2]);
    const size = view.getUint32(end + 12, true);
    const offset = view.getUint32(end + 16, true);
    const secondName = bytes('总结.md').length;
    expect(offset).toBe(30 + 5 + 3 + 30 + secondName + 4);
    expect(size).toBe(46 + 5 + 46 + secondName);
    expect(view.getUint16(end + 20, true)).toBe(0);
    const second = offset + 46 + 5;
    expect({
      signature: view.getUint32(second, true),
      madeBy: view.getUint16(second + 4, true),
      needed: view.getUint16(second + 6, true),
      flags: view.getUint16(second + 8, true),
      method: view.getUint16(second + 10, true),
      date: view.getUint16(second + 14, true),
      crc: view.getUint32(second + 16, true),
      sizes: [view.getUint32(second + 20, true), view.getUint32(second + 24, true)],
      extraAndComment: [view.getUint16(second + 30, true), view.getUint16(second + 32, true)],
      externalAttributes: view.getUint32(second + 38, true),
      localHeader: view.getUint32(second + 42, true),
    }).toEqual({
      signature: 0x02014b50, madeBy: 20, needed: 20, flags: 0x0800, method: 0, date: 33,
      crc: crc32(new Uint8Array([1, 2, 3, 4])), sizes: [4, 4], extraAndComment: [0, 0], externalAttributes: 0,
      localHeader: 38,
    });
  });

  it('reads back in another ZIP reader, non-ASCII name included', () => {
    const files = unzipSync(zip);
    expect(Object.keys(files)).toEqual(['a.txt', '总结.md']);
    expect([...files['总结.md']!]).toEqual([1, 2, 3, 4]);
  });
});

describe('the document', () => {
  it('has the five parts in order, each with its declaration', () => {
    const parts = partsOf([{ text: 'x' }]);
    expect(Object.keys(parts)).toEqual([
      '[Content_Types].xml', '_rels/.rels', 'word/document.xml', 'word/_rels/document.xml.rels', 'word/styles.xml',
    ]);
    for (const text of Object.values(parts)) expect(text.startsWith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n')).toBe(true);
    expect(parts['word/document.xml']).toContain(
      '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr>',
    );
  });

  it('without links relates only the styles part', () => {
    expect(partsOf([{ text: 'x' }])['word/_rels/document.xml.rels']).toBe(
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        '<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>' +
        '</Relationships>',
    );
  });

  it('names a link by its paragraph\u2019s place: the fifth is rIdHyperlink5', () => {
    const paragraphs: DocxParagraph[] = [{ text: '1' }, { text: '2' }, { text: '3' }, { text: '4' },
      { text: 'site', hyperlink: { url: 'https://example.org/?a=1&b=2' } }];
    const parts = partsOf(paragraphs);
    expect(parts['word/_rels/document.xml.rels']).toContain(
      '<Relationship Id="rIdHyperlink5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.org/?a=1&amp;b=2" TargetMode="External"/>',
    );
    expect(parts['word/document.xml']).toContain(
      '<w:p><w:hyperlink r:id="rIdHyperlink5" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t xml:space="preserve">site</w:t></w:r></w:hyperlink></w:p>',
    );
  });

  it.each<[string, DocxParagraph, string]>([
    ['a heading', { text: 'T', style: 'heading1' }, '<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t xml:space="preserve">T</w:t></w:r></w:p>'],
    ['a list paragraph hangs its marker, explicit or "•"', { text: 'a', listKind: 'unordered', indentLevel: 2 },
      '<w:p><w:pPr><w:ind w:left="1440" w:hanging="360"/></w:pPr><w:r><w:t xml:space="preserve">• </w:t></w:r><w:r><w:t xml:space="preserve">a</w:t></w:r></w:p>'],
    ['an explicit marker', { text: 'a', listKind: 'unordered', listMarker: '☑' }, '<w:t xml:space="preserve">☑ </w:t>'],
    ['an ordered list without a marker says "1."', { text: 'a', listKind: 'ordered' }, '<w:t xml:space="preserve">1. </w:t>'],
    ['a quote', { text: 'q', quote: true, indentLevel: 1 }, '<w:pPr><w:ind w:left="1080"/></w:pPr>'],
    ['runs win over text, flags in order, empty runs dropped',
      { text: 'ignored', runs: [{ text: 'b', strikethrough: true, bold: true, italic: true }, { text: '' }] },
      '<w:p><w:r><w:rPr><w:b/><w:i/><w:strike/></w:rPr><w:t xml:space="preserve">b</w:t></w:r></w:p>'],
    ['no runs left: properties only', { text: '', style: 'heading2' }, '<w:p><w:pPr><w:pStyle w:val="Heading2"/></w:pPr></w:p>'],
    ['escapes', { text: `<a & "b" 'c'>` }, '<w:t xml:space="preserve">&lt;a &amp; &quot;b&quot; &apos;c&apos;&gt;</w:t>'],
    ['characters XML forbids are dropped', { text: 'a\u0001b\uffff\ud800c\td' }, '<w:t xml:space="preserve">abc\td</w:t>'],
  ])('%s', (_name, paragraph, expected) => {
    expect(partsOf([paragraph])['word/document.xml']).toContain(expected);
  });

  it('a run holding only a forbidden character is dropped', () => {
    expect(partsOf([{ text: '\u0001' }])['word/document.xml']).toContain('<w:body><w:p></w:p>');
  });
});
