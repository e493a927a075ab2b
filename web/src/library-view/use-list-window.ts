// The library list draws only the rows near its view: a library of ten
// thousand files paints its first card as soon as one of a hundred does,
// and a search's first result card as soon. Rows are measured once drawn;
// a row above the view whose height turns out other than thought moves
// the view by the difference, so what is in view stays in place.
//
// Not guaranteed: that a row far from the view is drawn (topOfKey tells
// where it would be).
// Thread rule: a page has one thread.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { listWindow, rowTops, topOf, type ListWindow } from './list-window';

// A card and its gap, until one is measured; a margin of several cards.
const ESTIMATE = 106;
const MARGIN = 900;
// Before the list is laid out: a tall window's worth of rows.
const FIRST_VIEW = 1200;

function averageOf(heights: ReadonlyMap<string, number>): number | undefined {
  let sum = 0;
  for (const h of heights.values()) sum += h;
  return heights.size ? sum / heights.size : undefined;
}

export interface ListWindowView extends ListWindow {
  /** The ref of a drawn row: measures it. */
  measure(key: string): (element: HTMLElement | null) => void;
  /** Where a row's top is in the list, drawn or not. */
  topOfKey(key: string): number | undefined;
}

export function useListWindow(list: RefObject<HTMLElement | null>, keys: readonly string[]): ListWindowView {
  const measured = useRef(new Map<string, number>());
  const [version, setVersion] = useState(0);
  const [view, setView] = useState({ scrollTop: 0, height: 0 });
  // A row not drawn yet is thought as tall as the first rows drawn were
  // (taken once: a later change would move what is in view).
  const estimate = useRef<number | undefined>(undefined);
  const heights = useMemo(() => rowTops(keys, measured.current, estimate.current ?? ESTIMATE), [keys, version]);
  const indexOf = useMemo(() => new Map(keys.map((k, i) => [k, i])), [keys]);
  const latest = useRef({ heights, indexOf });
  latest.current = { heights, indexOf };

  // The view: its offset and height, read once a frame.
  useEffect(() => {
    const element = list.current;
    if (!element) return;
    let frame = 0;
    const read = () => {
      frame = 0;
      setView((v) => (v.scrollTop === element.scrollTop && v.height === element.clientHeight ? v : { scrollTop: element.scrollTop, height: element.clientHeight }));
    };
    const soon = () => {
      if (!frame) frame = requestAnimationFrame(read);
    };
    read();
    element.addEventListener('scroll', soon, { passive: true });
    const sized = new ResizeObserver(soon);
    sized.observe(element);
    return () => {
      element.removeEventListener('scroll', soon);
      sized.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [list]);

  // The drawn rows' heights.
  const rows = useRef(new Map<string, HTMLElement>());
  const observer = useRef<ResizeObserver | undefined>(undefined);
  useEffect(() => {
    const watch = new ResizeObserver((entries) => {
      let changed = false;
      let shift = 0;
      const element = list.current;
      for (const entry of entries) {
        const target = entry.target as HTMLElement;
        const key = target.dataset.rowKey;
        if (key === undefined || rows.current.get(key) !== target) continue;
        const height = target.getBoundingClientRect().height;
        const before = measured.current.get(key) ?? estimate.current ?? ESTIMATE;
        if (height === measured.current.get(key)) continue;
        measured.current.set(key, height);
        changed = true;
        const index = latest.current.indexOf.get(key);
        if (element && index !== undefined && topOf(latest.current.heights, index + 1) <= element.scrollTop) shift += height - before;
      }
      if (element && shift) element.scrollTop += shift;
      if (changed && estimate.current === undefined) estimate.current = averageOf(measured.current);
      if (changed) setVersion((v) => v + 1);
    });
    observer.current = watch;
    for (const element of rows.current.values()) watch.observe(element);
    return () => {
      watch.disconnect();
      observer.current = undefined;
    };
  }, [list]);

  const refs = useRef(new Map<string, (element: HTMLElement | null) => void>());
  const measure = useCallback((key: string) => {
    let ref = refs.current.get(key);
    if (!ref) {
      ref = (element) => {
        const old = rows.current.get(key);
        if (old && old !== element) observer.current?.unobserve(old);
        if (!element) {
          rows.current.delete(key);
          refs.current.delete(key);
          return;
        }
        element.dataset.rowKey = key;
        rows.current.set(key, element);
        observer.current?.observe(element);
      };
      refs.current.set(key, ref);
    }
    return ref;
  }, []);

  const drawn = listWindow(heights, view.scrollTop, view.height || FIRST_VIEW, MARGIN);
  const topOfKey = useCallback((key: string) => {
    const index = latest.current.indexOf.get(key);
    return index === undefined ? undefined : topOf(latest.current.heights, index);
  }, []);
  return { ...drawn, measure, topOfKey };
}
