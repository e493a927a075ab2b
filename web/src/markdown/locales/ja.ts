// Japanese texts of the markdown editor's toolbar.
export const ja = {
  markdownBold: '太字',
  markdownItalic: '斜体',
  markdownStrikethrough: '取り消し線',
  markdownHeading1: '見出し 1',
  markdownHeading2: '見出し 2',
  markdownHeading3: '見出し 3',
  markdownHeading4: '見出し 4',
  markdownBulletedList: '箇条書き',
  markdownNumberedList: '番号付きリスト',
  markdownTaskList: 'タスクリスト',
  markdownQuote: '引用',
  markdownDivider: '区切り線',
};
