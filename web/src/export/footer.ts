// The texts an export names the product with: Chinese for a Chinese
// interface, English otherwise (Japanese included).

export type ExportLanguage = 'zh' | 'en';

/** The maker's website: its host name is the link text, the address its
 *  target. */
export interface ExportWebsite {
  host: string;
  url: string;
}

export interface ExportTexts {
  productName: string;
  slogan: string;
  summaryType: string;
}

// fixed-text: the footer and file names follow the export's language, not a
// translation table: Japanese takes the English words.
const TEXTS: Record<ExportLanguage, ExportTexts> = {
  zh: { productName: '澄音随记', slogan: '澄音随记 · 本地AI优先', summaryType: '总结' },
  en: { productName: 'Tavro', slogan: 'Generated with Tavro · On-device AI by default', summaryType: 'Summary' },
};

/** The export language of an interface language ("zh", "zh-CN", "en", "ja"). */
export function exportLanguageOf(language: string): ExportLanguage {
  return language.toLowerCase().startsWith('zh') ? 'zh' : 'en';
}

export function exportTexts(language: string): ExportTexts {
  return TEXTS[exportLanguageOf(language)];
}

const httpsUrl = (value: string | undefined): URL | undefined => {
  try {
    const url = new URL((value ?? '').trim());
    return url.protocol === 'https:' && url.hostname ? url : undefined;
  } catch {
    return undefined;
  }
};

/** The footer's website from the service settings: the host as given
 *  (else the address's host), and the address only when it is https
 *  (else the host's https address), so an export never links elsewhere. */
export function exportWebsiteOf(links: { websiteHost?: string; websiteUrl?: string } | undefined): ExportWebsite {
  const given = links?.websiteUrl?.trim() ?? '';
  const url = httpsUrl(given);
  const host = links?.websiteHost?.trim() || url?.host || '';
  if (url) return { host, url: given };
  return { host, url: httpsUrl(`https://${host}`)?.toString() ?? '' };
}
