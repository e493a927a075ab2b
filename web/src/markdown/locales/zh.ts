// Chinese texts of the markdown editor's toolbar.
export const zh = {
  markdownBold: '加粗',
  markdownItalic: '斜体',
  markdownStrikethrough: '删除线',
  markdownHeading1: '一级标题',
  markdownHeading2: '二级标题',
  markdownHeading3: '三级标题',
  markdownHeading4: '四级标题',
  markdownBulletedList: '无序列表',
  markdownNumberedList: '有序列表',
  markdownTaskList: '任务列表',
  markdownQuote: '引用',
  markdownDivider: '分割线',
};
