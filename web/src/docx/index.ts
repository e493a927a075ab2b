// The Word document writer: paragraphs in, the bytes of a .docx out; its
// ZIP container and checksum.
export { buildDocx, type DocxParagraph, type DocxRun } from './docx';
export { buildZip, type ZipEntry } from './zip';
export { crc32 } from './crc32';
