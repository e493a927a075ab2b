// The transcription languages: one entry per language of the engine's
// tokenizer, in its order, with the names an interface language shows.
import type { InterfaceLanguage } from '../settings';

export interface TranscriptionLanguage {
  whisperCode: string;
  id: number;
  displayName: string;
  displayNameChinese: string;
  displayNameJapanese: string;
  isSupported: boolean;
}

// [code, English, Chinese, Japanese], in the tokenizer's order.
const ROWS: ReadonlyArray<readonly [string, string, string, string]> = [
  ['en', 'English', '英语', '英語'],
  ['zh', 'Chinese', '中文', '中国語'],
  ['de', 'German', '德语', 'ドイツ語'],
  ['es', 'Spanish', '西班牙语', 'スペイン語'],
  ['ru', 'Russian', '俄语', 'ロシア語'],
  ['ko', 'Korean', '韩语', '韓国語'],
  ['fr', 'French', '法语', 'フランス語'],
  ['ja', 'Japanese', '日语', '日本語'],
  ['pt', 'Portuguese', '葡萄牙语', 'ポルトガル語'],
  ['tr', 'Turkish', '土耳其语', 'トルコ語'],
  ['pl', 'Polish', '波兰语', 'ポーランド語'],
  ['ca', 'Catalan', '加泰罗尼亚语', 'カタルーニャ語'],
  ['nl', 'Dutch', '荷兰语', 'オランダ語'],
  ['ar', 'Arabic', '阿拉伯语', 'アラビア語'],
  ['sv', 'Swedish', '瑞典语', 'スウェーデン語'],
  ['it', 'Italian', '意大利语', 'イタリア語'],
  ['id', 'Indonesian', '印度尼西亚语', 'インドネシア語'],
  ['hi', 'Hindi', '印地语', 'ヒンディー語'],
  ['fi', 'Finnish', '芬兰语', 'フィンランド語'],
  ['vi', 'Vietnamese', '越南语', 'ベトナム語'],
  ['he', 'Hebrew', '希伯来语', 'ヘブライ語'],
  ['uk', 'Ukrainian', '乌克兰语', 'ウクライナ語'],
  ['el', 'Greek', '希腊语', 'ギリシャ語'],
  ['ms', 'Malay', '马来语', 'マレー語'],
  ['cs', 'Czech', '捷克语', 'チェコ語'],
  ['ro', 'Romanian', '罗马尼亚语', 'ルーマニア語'],
  ['da', 'Danish', '丹麦语', 'デンマーク語'],
  ['hu', 'Hungarian', '匈牙利语', 'ハンガリー語'],
  ['ta', 'Tamil', '泰米尔语', 'タミル語'],
  ['no', 'Norwegian', '挪威语', 'ノルウェー語'],
  ['th', 'Thai', '泰语', 'タイ語'],
  ['ur', 'Urdu', '乌尔都语', 'ウルドゥー語'],
  ['hr', 'Croatian', '克罗地亚语', 'クロアチア語'],
  ['bg', 'Bulgarian', '保加利亚语', 'ブルガリア語'],
  ['lt', 'Lithuanian', '立陶宛语', 'リトアニア語'],
  ['la', 'Latin', '拉丁语', 'ラテン語'],
  ['mi', 'Maori', '毛利语', 'マオリ語'],
  ['ml', 'Malayalam', '马拉雅拉姆语', 'マラヤーラム語'],
  ['cy', 'Welsh', '威尔士语', 'ウェールズ語'],
  ['sk', 'Slovak', '斯洛伐克语', 'スロバキア語'],
  ['te', 'Telugu', '泰卢固语', 'テルグ語'],
  ['fa', 'Persian', '波斯语', 'ペルシャ語'],
  ['lv', 'Latvian', '拉脱维亚语', 'ラトビア語'],
  ['bn', 'Bengali', '孟加拉语', 'ベンガル語'],
  ['sr', 'Serbian', '塞尔维亚语', 'セルビア語'],
  ['az', 'Azerbaijani', '阿塞拜疆语', 'アゼルバイジャン語'],
  ['sl', 'Slovenian', '斯洛文尼亚语', 'スロベニア語'],
  ['kn', 'Kannada', '卡纳达语', 'カンナダ語'],
  ['et', 'Estonian', '爱沙尼亚语', 'エストニア語'],
  ['mk', 'Macedonian', '马其顿语', 'マケドニア語'],
  ['br', 'Breton', '布列塔尼语', 'ブルトン語'],
  ['eu', 'Basque', '巴斯克语', 'バスク語'],
  ['is', 'Icelandic', '冰岛语', 'アイスランド語'],
  ['hy', 'Armenian', '亚美尼亚语', 'アルメニア語'],
  ['ne', 'Nepali', '尼泊尔语', 'ネパール語'],
  ['mn', 'Mongolian', '蒙古语', 'モンゴル語'],
  ['bs', 'Bosnian', '波斯尼亚语', 'ボスニア語'],
  ['kk', 'Kazakh', '哈萨克语', 'カザフ語'],
  ['sq', 'Albanian', '阿尔巴尼亚语', 'アルバニア語'],
  ['sw', 'Swahili', '斯瓦希里语', 'スワヒリ語'],
  ['gl', 'Galician', '加利西亚语', 'ガリシア語'],
  ['mr', 'Marathi', '马拉地语', 'マラーティー語'],
  ['pa', 'Punjabi', '旁遮普语', 'パンジャブ語'],
  ['si', 'Sinhala', '僧伽罗语', 'シンハラ語'],
  ['km', 'Khmer', '高棉语', 'クメール語'],
  ['sn', 'Shona', '绍纳语', 'ショナ語'],
  ['yo', 'Yoruba', '约鲁巴语', 'ヨルバ語'],
  ['so', 'Somali', '索马里语', 'ソマリ語'],
  ['af', 'Afrikaans', '南非荷兰语', 'アフリカーンス語'],
  ['oc', 'Occitan', '奥克语', 'オック語'],
  ['ka', 'Georgian', '格鲁吉亚语', 'ジョージア語'],
  ['be', 'Belarusian', '白俄罗斯语', 'ベラルーシ語'],
  ['tg', 'Tajik', '塔吉克语', 'タジク語'],
  ['sd', 'Sindhi', '信德语', 'シンド語'],
  ['gu', 'Gujarati', '古吉拉特语', 'グジャラート語'],
  ['am', 'Amharic', '阿姆哈拉语', 'アムハラ語'],
  ['yi', 'Yiddish', '意第绪语', 'イディッシュ語'],
  ['lo', 'Lao', '老挝语', 'ラオ語'],
  ['uz', 'Uzbek', '乌兹别克语', 'ウズベク語'],
  ['fo', 'Faroese', '法罗语', 'フェロー語'],
  ['ht', 'Haitian Creole', '海地克里奥尔语', 'ハイチ・クレオール語'],
  ['ps', 'Pashto', '普什图语', 'パシュトー語'],
  ['tk', 'Turkmen', '土库曼语', 'トルクメン語'],
  ['nn', 'Nynorsk', '新挪威语', 'ニーノシュク'],
  ['mt', 'Maltese', '马耳他语', 'マルタ語'],
  ['sa', 'Sanskrit', '梵语', 'サンスクリット語'],
  ['lb', 'Luxembourgish', '卢森堡语', 'ルクセンブルク語'],
  ['my', 'Myanmar', '缅甸语', 'ミャンマー語'],
  ['bo', 'Tibetan', '藏语', 'チベット語'],
  ['tl', 'Tagalog', '他加禄语', 'タガログ語'],
  ['mg', 'Malagasy', '马达加斯加语', 'マダガスカル語'],
  ['as', 'Assamese', '阿萨姆语', 'アッサム語'],
  ['tt', 'Tatar', '鞑靼语', 'タタール語'],
  ['haw', 'Hawaiian', '夏威夷语', 'ハワイ語'],
  ['ln', 'Lingala', '林加拉语', 'リンガラ語'],
  ['ha', 'Hausa', '豪萨语', 'ハウサ語'],
  ['ba', 'Bashkir', '巴什基尔语', 'バシキール語'],
  ['jw', 'Javanese', '爪哇语', 'ジャワ語'],
  ['su', 'Sundanese', '巽他语', 'スンダ語'],
  ['yue', 'Cantonese', '粤语', '広東語'],
];

export const TRANSCRIPTION_LANGUAGES: readonly TranscriptionLanguage[] = ROWS.map(([whisperCode, en, zh, ja], id) => ({
  whisperCode,
  id,
  displayName: en,
  displayNameChinese: zh,
  displayNameJapanese: ja,
  isSupported: true,
}));

export const SUPPORTED_LANGUAGES: readonly TranscriptionLanguage[] = TRANSCRIPTION_LANGUAGES.filter(
  (l) => l.isSupported && l.whisperCode !== 'auto',
);
const BY_CODE = new Map(TRANSCRIPTION_LANGUAGES.map((l) => [l.whisperCode, l]));
const SUPPORTED_CODES = new Set(SUPPORTED_LANGUAGES.map((l) => l.whisperCode));

export const languageByCode = (code: string | undefined): TranscriptionLanguage | undefined =>
  code === undefined ? undefined : BY_CODE.get(code);
export const isSupportedLanguage = (code: string | undefined): code is string => code !== undefined && SUPPORTED_CODES.has(code);

export function languageLabel(language: TranscriptionLanguage, interfaceLanguage: InterfaceLanguage | string): string {
  if (interfaceLanguage === 'zh') return language.displayNameChinese;
  if (interfaceLanguage === 'ja') return language.displayNameJapanese || language.displayName;
  return language.displayName;
}

export const labelOfCode = (code: string, interfaceLanguage: InterfaceLanguage | string): string => {
  const language = languageByCode(code);
  return language ? languageLabel(language, interfaceLanguage) : code;
};

export interface LanguageOption {
  id: string;
  label: string;
}

export const languageOptions = (interfaceLanguage: InterfaceLanguage | string): LanguageOption[] =>
  SUPPORTED_LANGUAGES.map((l) => ({ id: l.whisperCode, label: languageLabel(l, interfaceLanguage) }));

/** The code for the cloud service: a supported code as it is, else "zh". */
export const cloudLanguageCode = (code: string | undefined): string => (isSupportedLanguage(code) ? code : 'zh');
