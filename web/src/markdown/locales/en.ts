// English texts of the markdown editor's toolbar.
export const en = {
  markdownBold: 'Bold',
  markdownItalic: 'Italic',
  markdownStrikethrough: 'Strikethrough',
  markdownHeading1: 'Heading 1',
  markdownHeading2: 'Heading 2',
  markdownHeading3: 'Heading 3',
  markdownHeading4: 'Heading 4',
  markdownBulletedList: 'Bulleted List',
  markdownNumberedList: 'Numbered List',
  markdownTaskList: 'Task List',
  markdownQuote: 'Quote',
  markdownDivider: 'Divider',
};
