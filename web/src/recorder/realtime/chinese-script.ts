// Live Chinese text in mainland simplified characters: OpenCC's conversion
// from traditional ("t") to mainland ("cn"), phrases first, for the
// languages written in Chinese characters.
import { Converter } from 'opencc-js/t2cn';

const toMainland = Converter({ from: 't', to: 'cn' });

export const convertsScript = (language: string | undefined): boolean => language === 'zh' || language === 'yue';

export function liveText(text: string, language: string | undefined): string {
  return convertsScript(language) ? toMainland(text) : text;
}
