// Marks a keyword's matches inside rendered text: every non-blank text
// node is searched and each match wrapped in a <mark> element made with
// the DOM (never from markup), after the previous marks are taken out.
import { findMatches } from '../search';

export const MARK_CLASS = 'detail-mark';
export const CURRENT_MARK_CLASS = 'detail-mark-current';

export function clearMarks(root: HTMLElement): void {
  for (const mark of Array.from(root.querySelectorAll(`mark.${MARK_CLASS}`))) {
    const parent = mark.parentNode;
    if (!parent) continue;
    while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
    parent.removeChild(mark);
    parent.normalize();
  }
}

/** The marks in document order. */
export function markMatches(root: HTMLElement, keyword: string): HTMLElement[] {
  clearMarks(root);
  if (!keyword.trim()) return [];
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if ((n as Text).data.trim() !== '') nodes.push(n as Text);
  const marks: HTMLElement[] = [];
  for (const node of nodes) {
    const ranges = findMatches(node.data, keyword);
    if (ranges.length === 0) continue;
    const doc = root.ownerDocument;
    const fragment = doc.createDocumentFragment();
    let at = 0;
    for (const r of ranges) {
      if (r.start > at) fragment.appendChild(doc.createTextNode(node.data.slice(at, r.start)));
      const mark = doc.createElement('mark');
      mark.className = MARK_CLASS;
      mark.textContent = node.data.slice(r.start, r.end);
      fragment.appendChild(mark);
      marks.push(mark);
      at = r.end;
    }
    if (at < node.data.length) fragment.appendChild(doc.createTextNode(node.data.slice(at)));
    node.parentNode?.replaceChild(fragment, node);
  }
  return marks;
}

/** The current mark drawn stronger and brought to the middle. */
export function showCurrentMark(marks: readonly HTMLElement[], index: number): void {
  marks.forEach((m, i) => m.classList.toggle(CURRENT_MARK_CLASS, i === index));
  marks[index]?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
}

/** Copies a text with the page's clipboard; false when it could not. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (!text || !navigator.clipboard) return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}
