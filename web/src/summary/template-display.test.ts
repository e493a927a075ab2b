import { describe, expect, it } from 'vitest';
import { promptVariant } from '../db';
import { localizedTemplateContent, localizedTemplateTitle, templateAppearance } from './template-display';

const titles = { title: '播客', titleEn: 'Podcast', titleJa: 'ポッドキャスト' };

describe('a template as the pages show it', () => {
  it.each([
    ['a built-in in Japanese', { isBuiltin: 1, isTitleModified: 0, ...titles }, 'ja', 'ポッドキャスト'],
    ['a built-in in English', { isBuiltin: 1, isTitleModified: 0, ...titles }, 'en', 'Podcast'],
    ['a built-in in Chinese', { isBuiltin: 1, isTitleModified: 0, ...titles }, 'zh', '播客'],
    ['a built-in in a language without a title of its own', { isBuiltin: 1, isTitleModified: 0, ...titles }, 'fr', '播客'],
    ['a built-in without an English title in English', { isBuiltin: 1, isTitleModified: 0, ...titles, titleEn: '' }, 'en', 'ポッドキャスト'],
    ['a built-in without a Japanese title in Japanese', { isBuiltin: 1, isTitleModified: 0, ...titles, titleJa: '' }, 'ja', 'Podcast'],
    ['a built-in whose title was edited, in English', { isBuiltin: 1, isTitleModified: 1, ...titles, title: 'My podcast' }, 'en', 'My podcast'],
    ['a user template in Japanese', { isBuiltin: 0, isTitleModified: 1, ...titles }, 'ja', '播客'],
    ['a user template without a title', { isBuiltin: 0, isTitleModified: 1, ...titles, title: '' }, 'zh', 'Podcast'],
  ] as const)('title of %s', (_name, template, language, shown) => {
    expect(localizedTemplateTitle(template, language)).toBe(shown);
  });

  const variants = [promptVariant('zh', '## 要点'), promptVariant('en', '## Points')];
  it.each([
    ['a built-in in English', { isBuiltin: 1, isPromptModified: 0, promptVariants: variants }, 'en', '## Points'],
    ['a built-in in a language without a variant', { isBuiltin: 1, isPromptModified: 0, promptVariants: variants }, 'ja', '## 要点'],
    ['a built-in whose output template was edited', { isBuiltin: 1, isPromptModified: 1, promptVariants: variants }, 'en', '## 要点'],
    ['a user template', { isBuiltin: 0, isPromptModified: 1, promptVariants: variants }, 'en', '## 要点'],
    ['a template without variants', { isBuiltin: 1, isPromptModified: 0, promptVariants: [] }, 'en', 'stored content'],
  ] as const)('content of %s', (_name, template, language, shown) => {
    expect(localizedTemplateContent({ ...template, promptVariants: [...template.promptVariants], content: 'stored content' }, language)).toBe(shown);
  });

  it.each([
    ['known values', { icon: 'bell.fill', color: 'orange', builtinKey: 'builtin-lecture' }, { icon: 'bell.fill', color: 'orange' }],
    ['a built-in with unknown values', { icon: 'nope', color: 'pink', builtinKey: 'builtin-lecture' }, { icon: 'pencil.tip', color: 'green' }],
    ['a user template with unknown values', { icon: '', color: '#123456' }, { icon: 'text.page.fill', color: 'blue' }],
    ['a retired built-in with unknown values', { icon: 'x', color: 'y', builtinKey: 'builtin-medical-soap' }, { icon: 'text.page.fill', color: 'blue' }],
  ])('appearance of %s', (_name, template, shown) => {
    expect(templateAppearance(template)).toEqual(shown);
  });
});
