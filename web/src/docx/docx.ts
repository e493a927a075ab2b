// A minimal word-processing package: five XML parts stored in a ZIP, made in
// memory from a list of paragraphs. No document library: every byte is ours,
// so the files read the same in every word processor.
import { xmlEscape, xmlSafe } from './xml';
import { buildZip } from './zip';

export interface DocxRun {
  text: string;
  bold?: boolean;
  italic?: boolean;
  strikethrough?: boolean;
}

export interface DocxParagraph {
  text?: string;
  // Win over `text` when present and not empty.
  runs?: DocxRun[];
  style?: 'heading1' | 'heading2';
  listKind?: 'unordered' | 'ordered';
  listMarker?: string;
  indentLevel?: number;
  quote?: boolean;
  // The whole paragraph becomes one link.
  hyperlink?: { url: string };
}

const DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const NS_W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const NS_R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const NS_PACKAGE_RELS = 'http://schemas.openxmlformats.org/package/2006/relationships';
const NS_CONTENT_TYPES = 'http://schemas.openxmlformats.org/package/2006/content-types';
const REL_OFFICE_DOCUMENT = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument';
const REL_HYPERLINK = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink';
const REL_STYLES = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles';
// Readers find the styles part only through the document's relationships;
// without this one, headings and links are drawn as plain text.
const STYLES_RELATIONSHIP = `<Relationship Id="rIdStyles" Type="${REL_STYLES}" Target="styles.xml"/>`;

const CONTENT_TYPES =
  DECLARATION +
  `<Types xmlns="${NS_CONTENT_TYPES}">` +
  '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
  '<Default Extension="xml" ContentType="application/xml"/>' +
  '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>' +
  '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>' +
  '</Types>';

const PACKAGE_RELS =
  DECLARATION +
  `<Relationships xmlns="${NS_PACKAGE_RELS}">` +
  `<Relationship Id="rId1" Type="${REL_OFFICE_DOCUMENT}" Target="word/document.xml"/>` +
  '</Relationships>';

const STYLES =
  DECLARATION +
  `<w:styles xmlns:w="${NS_W}">` +
  '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>' +
  '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>' +
  '<w:next w:val="Normal"/><w:qFormat/><w:pPr><w:spacing w:before="240" w:after="120"/></w:pPr>' +
  '<w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style>' +
  '<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/>' +
  '<w:next w:val="Normal"/><w:qFormat/><w:pPr><w:spacing w:before="200" w:after="100"/></w:pPr>' +
  '<w:rPr><w:b/><w:sz w:val="26"/></w:rPr></w:style>' +
  '<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/>' +
  '<w:rPr><w:color w:val="0563C1"/><w:u w:val="single"/></w:rPr></w:style>' +
  '</w:styles>';

// A4 in twentieths of a point, one-inch margins.
const SECTION =
  '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>' +
  '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/>' +
  '</w:sectPr>';

const LIST_INDENT = 720;
const LEVEL_INDENT = 360;
const HANGING = 360;
const STYLE_IDS = { heading1: 'Heading1', heading2: 'Heading2' } as const;

export const hyperlinkRelationshipId = (position: number) => `rIdHyperlink${position}`;

function paragraphProperties(p: DocxParagraph): string {
  let props = '';
  if (p.style) props += `<w:pStyle w:val="${STYLE_IDS[p.style]}"/>`;
  const left = LIST_INDENT + LEVEL_INDENT * (p.indentLevel ?? 0);
  if (p.listKind) props += `<w:ind w:left="${left}" w:hanging="${HANGING}"/>`;
  else if (p.quote) props += `<w:ind w:left="${left}"/>`;
  return props ? `<w:pPr>${props}</w:pPr>` : '';
}

function runs(p: DocxParagraph): DocxRun[] {
  const own = p.runs?.length ? p.runs : [{ text: p.text ?? '' }];
  const marker = p.listKind ? [{ text: (p.listMarker ?? (p.listKind === 'ordered' ? '1.' : '•')) + ' ' }] : [];
  return [...marker, ...own].filter((run) => xmlSafe(run.text) !== '');
}

function runXml(run: DocxRun, linked: boolean): string {
  let props = linked ? '<w:rStyle w:val="Hyperlink"/>' : '';
  if (run.bold) props += '<w:b/>';
  if (run.italic) props += '<w:i/>';
  if (run.strikethrough) props += '<w:strike/>';
  return `<w:r>${props ? `<w:rPr>${props}</w:rPr>` : ''}<w:t xml:space="preserve">${xmlEscape(run.text)}</w:t></w:r>`;
}

function paragraphXml(p: DocxParagraph, position: number): string {
  const linked = !!p.hyperlink;
  let body = runs(p)
    .map((run) => runXml(run, linked))
    .join('');
  if (linked && body) body = `<w:hyperlink r:id="${hyperlinkRelationshipId(position)}" w:history="1">${body}</w:hyperlink>`;
  return `<w:p>${paragraphProperties(p)}${body}</w:p>`;
}

export function buildDocx(paragraphs: readonly DocxParagraph[]): Uint8Array {
  const document =
    DECLARATION +
    `<w:document xmlns:w="${NS_W}" xmlns:r="${NS_R}"><w:body>` +
    paragraphs.map((p, index) => paragraphXml(p, index + 1)).join('') +
    SECTION +
    '</w:body></w:document>';
  const links = paragraphs
    .map((p, index) =>
      p.hyperlink
        ? `<Relationship Id="${hyperlinkRelationshipId(index + 1)}" Type="${REL_HYPERLINK}" ` +
          `Target="${xmlEscape(p.hyperlink.url)}" TargetMode="External"/>`
        : '',
    )
    .join('');
  const documentRels = DECLARATION + `<Relationships xmlns="${NS_PACKAGE_RELS}">${STYLES_RELATIONSHIP}${links}</Relationships>`;
  return buildZip([
    { path: '[Content_Types].xml', data: CONTENT_TYPES },
    { path: '_rels/.rels', data: PACKAGE_RELS },
    { path: 'word/document.xml', data: document },
    { path: 'word/_rels/document.xml.rels', data: documentRels },
    { path: 'word/styles.xml', data: STYLES },
  ]);
}
