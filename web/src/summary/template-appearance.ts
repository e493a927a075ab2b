// The colours and icons a summary template may wear. A value outside its
// list is replaced: by the built-in's own for a built-in, else by blue and
// the page icon.

export const TEMPLATE_COLORS = {
  red: '#FF5A53',
  blue: '#0089F7',
  orange: '#FF9D49',
  green: '#00C643',
  yellow: '#FFCE53',
  purple: '#9B3CDF',
  teal: '#00C2A8',
  coral: '#EA6E5F',
  gray: '#7F7F7F',
  indigo: '#4B3BDE',
} as const;
export type TemplateColor = keyof typeof TEMPLATE_COLORS;

export const TEMPLATE_ICONS = [
  'text.page.fill',
  'receipt.fill',
  'heart.text.clipboard.fill',
  'book.closed.fill',
  'menucard.fill',
  'newspaper.fill',
  'tray.full.fill',
  'tray.2.fill',
  'folder.fill',
  'person.2.fill',
  'binoculars.fill',
  'paperplane.fill',
  'bookmark.fill',
  'flag.fill',
  'bell.fill',
  'tag.fill',
  'signpost.and.arrowtriangle.up',
  'crown.fill',
  'graduationcap.fill',
  'star.bubble.fill',
  'hands.and.sparkles.fill',
  'lightbulb.max.fill',
  'theatermasks.fill',
  'sunglasses.fill',
  'signpost.right.and.left.fill',
  'pencil.tip',
  'wand.and.sparkles',
  'scribble.variable',
  'arrow.trianglehead.branch',
  'music.microphone',
] as const;
export type TemplateIconKey = (typeof TEMPLATE_ICONS)[number];

export interface Appearance {
  icon: string;
  color: string;
}

export const DEFAULT_APPEARANCE: Appearance = { icon: 'text.page.fill', color: 'blue' };

const ICONS: ReadonlySet<string> = new Set(TEMPLATE_ICONS);
const isColor = (v: unknown): v is TemplateColor => typeof v === 'string' && Object.hasOwn(TEMPLATE_COLORS, v);

/** The icon and colour, each replaced by the fallback's when not in its list. */
export function checkedAppearance(icon: unknown, color: unknown, fallback: Appearance = DEFAULT_APPEARANCE): Appearance {
  return {
    icon: typeof icon === 'string' && ICONS.has(icon) ? icon : fallback.icon,
    color: isColor(color) ? color : fallback.color,
  };
}

/** The hex of a colour id; blue's for an unknown one. */
export const colorHex = (color: string): string => (isColor(color) ? TEMPLATE_COLORS[color] : TEMPLATE_COLORS.blue);
