// The glyphs of the summary templates' icon keys, and the two forms a
// template's icon is drawn in: a badge (the glyph in white on a rounded
// square of the template's colour) or the glyph alone in that colour.
import {
  AccountBookFilled,
  AudioFilled,
  BellFilled,
  BookFilled,
  BranchesOutlined,
  BulbFilled,
  CompassFilled,
  CrownFilled,
  DatabaseFilled,
  EditFilled,
  EyeFilled,
  FileTextFilled,
  FlagFilled,
  FolderFilled,
  HddFilled,
  InteractionFilled,
  LayoutFilled,
  LikeFilled,
  MedicineBoxFilled,
  MessageFilled,
  ProfileFilled,
  SendOutlined,
  SignatureFilled,
  SmileFilled,
  TagFilled,
  TeamOutlined,
} from '@ant-design/icons';
import type { ComponentType, CSSProperties } from 'react';
import { colorHex, type TemplateIconKey } from '../summary';

type Glyph = ComponentType<{ style?: CSSProperties }>;

// Our own drawings where the icon set has no likeness.
const svgGlyph =
  (paths: string[]): Glyph =>
  ({ style }) => (
    <span role="img" className="anticon" style={style}>
      <svg viewBox="0 0 24 24" width="1em" height="1em" fill="currentColor" aria-hidden="true">
        {paths.map((d) => (
          <path key={d} d={d} />
        ))}
      </svg>
    </span>
  );

const Bookmark = svgGlyph(['M6 2h12a1 1 0 0 1 1 1v19l-7-4.5L5 22V3a1 1 0 0 1 1-1z']);
const GraduationCap = svgGlyph(['M12 3 1 8.5 12 14l9-4.5V16h2V8.5L12 3z', 'M5.5 12.2V16c0 1.9 2.9 3.5 6.5 3.5s6.5-1.6 6.5-3.5v-3.8L12 15.5l-6.5-3.3z']);
const Sunglasses = svgGlyph([
  'M2 8h20v2h-1l-1.2 5.1A3 3 0 0 1 16.9 17H15a3 3 0 0 1-2.9-2.3L11.6 12h.8l-.5 2.7A3 3 0 0 1 9 17H7.1a3 3 0 0 1-2.9-1.9L3 10H2V8z',
]);
const Wand = svgGlyph(['M3 19.6 15.6 7l1.4 1.4L4.4 21 3 19.6z', 'M18 2l.9 2.1L21 5l-2.1.9L18 8l-.9-2.1L15 5l2.1-.9L18 2zM9 3l.6 1.4L11 5l-1.4.6L9 7l-.6-1.4L7 5l1.4-.6L9 3zm11 8 .6 1.4L22 13l-1.4.6L20 15l-.6-1.4L18 13l1.4-.6L20 11z']);

const GLYPHS: Readonly<Record<TemplateIconKey, Glyph>> = {
  'text.page.fill': FileTextFilled,
  'receipt.fill': AccountBookFilled,
  'heart.text.clipboard.fill': MedicineBoxFilled,
  'book.closed.fill': BookFilled,
  'menucard.fill': ProfileFilled,
  'newspaper.fill': LayoutFilled,
  'tray.full.fill': HddFilled,
  'tray.2.fill': DatabaseFilled,
  'folder.fill': FolderFilled,
  'person.2.fill': TeamOutlined,
  'binoculars.fill': EyeFilled,
  'paperplane.fill': SendOutlined,
  'bookmark.fill': Bookmark,
  'flag.fill': FlagFilled,
  'bell.fill': BellFilled,
  'tag.fill': TagFilled,
  'signpost.and.arrowtriangle.up': CompassFilled,
  'crown.fill': CrownFilled,
  'graduationcap.fill': GraduationCap,
  'star.bubble.fill': MessageFilled,
  'hands.and.sparkles.fill': LikeFilled,
  'lightbulb.max.fill': BulbFilled,
  'theatermasks.fill': SmileFilled,
  'sunglasses.fill': Sunglasses,
  'signpost.right.and.left.fill': InteractionFilled,
  'pencil.tip': EditFilled,
  'wand.and.sparkles': Wand,
  'scribble.variable': SignatureFilled,
  'arrow.trianglehead.branch': BranchesOutlined,
  'music.microphone': AudioFilled,
};

export interface TemplateIconProps {
  icon: string;
  // The template colour's id ("blue", ...).
  color: string;
  size?: number;
  variant?: 'badge' | 'plain';
}

export function TemplateIcon({ icon, color: colorId, size = 18, variant = 'badge' }: TemplateIconProps) {
  const Glyph = Object.hasOwn(GLYPHS, icon) ? GLYPHS[icon as TemplateIconKey] : GLYPHS['text.page.fill'];
  const color = colorHex(colorId);
  if (variant === 'plain') return <Glyph style={{ color, fontSize: size, lineHeight: 0 }} />;
  return (
    <span
      data-template-icon={icon}
      style={{
        width: size,
        height: size,
        borderRadius: Math.round(size * 0.28),
        background: color,
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        flexShrink: 0,
      }}
    >
      <Glyph style={{ color: '#FFFFFF', fontSize: Math.round(size * 0.68), lineHeight: 0 }} />
    </span>
  );
}
