import { describe, expect, it } from 'vitest';
import { parseInline } from './inline';
import { parseMarkdown } from './parse';
import { blocksToMarkdown } from './serialize';
import type { Block } from './tree';

const text = (t: string) => ({ type: 'text', text: t }) as const;
const para = (t: string): Block => ({ type: 'paragraph', content: [text(t)] });

describe('block reading', () => {
  const cases: Array<[string, string, Block[]]> = [
    ['a heading needs no space after its marks', '#Title', [{ type: 'heading', level: 1, content: [text('Title')] }]],
    ['six marks and spaces', '######   Six', [{ type: 'heading', level: 6, content: [text('Six')] }]],
    ['seven marks are a paragraph', '#######x', [para('#######x')]],
    ['"> " opens a quote', '> quote', [{ type: 'quote', blocks: [para('quote')] }]],
    ['">" right before text is a paragraph', '>quote', [para('>quote')]],
    ['a rule', '  ***  ', [{ type: 'rule' }]],
    ['"--- more" is a paragraph', '--- more', [para('--- more')]],
    [
      'paragraph lines trimmed and joined by breaks, ended by a heading',
      '  one \r\n two\n# H',
      [
        { type: 'paragraph', content: [text('one'), { type: 'break' }, text('two')] },
        { type: 'heading', level: 1, content: [text('H')] },
      ],
    ],
    [
      'quotes nest',
      '> > deep',
      [{ type: 'quote', blocks: [{ type: 'quote', blocks: [para('deep')] }] }],
    ],
  ];
  it.each(cases)('%s', (_name, source, expected) => {
    expect(parseMarkdown(source)).toEqual(expected);
  });
});

describe('lists', () => {
  it('a numbered list from 3 keeps its start, and a kind change starts a new list', () => {
    expect(parseMarkdown('3. c\n4. d\n- e')).toEqual([
      { type: 'list', ordered: true, start: 3, items: [
        { task: false, checked: false, content: [text('c')], children: [] },
        { task: false, checked: false, content: [text('d')], children: [] },
      ] },
      { type: 'list', ordered: false, start: 1, items: [{ task: false, checked: false, content: [text('e')], children: [] }] },
    ]);
  });

  it('task items in either case of x, among bullets of one list', () => {
    const [list] = parseMarkdown('* [X] done\n+ [ ] open\n- plain');
    expect(list).toMatchObject({ type: 'list', ordered: false, items: [
      { task: true, checked: true, content: [text('done')] },
      { task: true, checked: false, content: [text('open')] },
      { task: false, content: [text('plain')] },
    ] });
  });

  it('deeper lines are children, a tab counts as four, blank lines before a list line are skipped', () => {
    const [list] = parseMarkdown('- a\n\tb-item\n    - b\n\n        > said\n- c');
    // "b-item" is not a list line, so it ends the list.
    expect(list).toMatchObject({ items: [{ content: [text('a')], children: [] }] });
    const [nested] = parseMarkdown('- a\n\t- b\n\n        > said\n- c');
    expect(nested).toEqual({ type: 'list', ordered: false, start: 1, items: [
      { task: false, checked: false, content: [text('a')], children: [
        { type: 'list', ordered: false, start: 1, items: [{ task: false, checked: false, content: [text('b')], children: [] }] },
      ] },
    ] });
    // The blank line before the quote ended the list; the quote stands alone.
    expect(parseMarkdown('- a\n\t- b\n\n        > said\n- c').slice(1)).toEqual([
      { type: 'quote', blocks: [para('said')] },
      { type: 'list', ordered: false, start: 1, items: [{ task: false, checked: false, content: [text('c')], children: [] }] },
    ]);
  });

  it('a deeper ">" line is a quote in its item, one paragraph a line', () => {
    const [list] = parseMarkdown('- a\n    > one\n    >two\n- b');
    expect(list).toMatchObject({ items: [
      { content: [text('a')], children: [{ type: 'quote', blocks: [para('one'), para('two')] }] },
      { content: [text('b')] },
    ] });
  });
});

describe('inline reading', () => {
  it.each([
    ['"**open" stays literal', '**open', [text('**open')]],
    ['single stars around spaced words make the spaces italic', 'a * b c * d',
      [text('a '), { type: 'span', italic: true, children: [text(' b c ')] }, text(' d')]],
    ['"***" is bold italic', '***x***', [{ type: 'span', bold: true, italic: true, children: [text('x')] }]],
    ['spans nest', '**a ~~b~~**', [{ type: 'span', bold: true, children: [text('a '), { type: 'span', strike: true, children: [text('b')] }] }]],
    ['a pair with nothing between is text', 'a ** b', [text('a ** b')]],
    ['a link ends its text at the first "](" and its target at the first ")"', '[0:42](tavro://audio/seek?fileId=7&t=42) x',
      [{ type: 'link', text: '0:42', href: 'tavro://audio/seek?fileId=7&t=42' }, text(' x')]],
    ['an empty target is text', '[a]()', [text('[a]()')]],
    ['no escape character', '\\*a*', [text('\\'), { type: 'span', italic: true, children: [text('a')] }]],
  ] as const)('%s', (_name, source, expected) => {
    expect(parseInline(source)).toEqual(expected);
  });

  it('the export readers also take images and inline code', () => {
    expect(parseInline('![pic](a.png) `**x**`', { images: true, code: true })).toEqual([
      { type: 'image', alt: 'pic' }, text(' '), { type: 'code', text: '**x**' },
    ]);
  });
});

describe('writing back', () => {
  it.each([
    ['a task item is written with "-"', '* [X] done', '- [x] done'],
    ['a heading gets its space', '##Two', '## Two'],
    ['numbers count from the start', '3. a\n3. b', '3. a\n4. b'],
    ['nested lists and quotes by four', '- a\n  - b\n  > q', '- a\n    - b\n    > q'],
    ['blocks joined by one blank line', '# H\n\n\n\ntext\n---', '# H\n\ntext\n\n---'],
    ['a seek link unchanged', '[00:42](tavro://audio/seek?fileId=7&t=42)', '[00:42](tavro://audio/seek?fileId=7&t=42)'],
    ['emphasis', 'a * b c * d ~~s~~ __b__', 'a * b c * d ~~s~~ **b**'],
  ])('%s', (_name, source, expected) => {
    expect(blocksToMarkdown(parseMarkdown(source))).toBe(expected);
  });
});
