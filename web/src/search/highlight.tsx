// A text with its matches wrapped in <mark>, in the accent colour without a
// background.
import { Fragment, type ReactNode } from 'react';
import { findMatches } from './match';

export function Highlighted({ text, keyword }: { text: string; keyword: string }) {
  const parts: ReactNode[] = [];
  let at = 0;
  for (const { start, end } of findMatches(text, keyword)) {
    if (start > at) parts.push(text.slice(at, start));
    parts.push(
      <mark key={start} className="search-highlight">
        {text.slice(start, end)}
      </mark>,
    );
    at = end;
  }
  if (at < text.length) parts.push(text.slice(at));
  return <Fragment>{parts}</Fragment>;
}
