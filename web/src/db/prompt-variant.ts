// A summary prompt variant of a language: the output template with the
// transcript labels of that language (any other language takes the Chinese
// ones; only zh and en match the audio language).

export interface PromptVariant {
  language: string;
  content: string;
  matchAudioLanguage: boolean;
  transcriptBegin: string;
  createdTimeLabel: string;
  transcriptEnd: string;
  defaultSpeakerLabel: string;
  defaultSpeakerAliases: string[];
}

const LABELS: Record<string, Omit<PromptVariant, 'language' | 'content' | 'matchAudioLanguage'>> = {
  zh: {
    transcriptBegin: '[文字记录开始]',
    createdTimeLabel: '内容创建时间：',
    transcriptEnd: '[文字记录结束]',
    defaultSpeakerLabel: '发言人',
    defaultSpeakerAliases: ['说话人', '发言人', 'Speaker'],
  },
  en: {
    transcriptBegin: '[Transcript Begins]',
    createdTimeLabel: 'Following content created time: ',
    transcriptEnd: '[Transcript Ends]',
    defaultSpeakerLabel: 'Speaker',
    defaultSpeakerAliases: ['说话人', '发言人', 'Speaker'],
  },
  ja: {
    transcriptBegin: '[文字起こし開始]',
    createdTimeLabel: 'コンテンツ作成日時：',
    transcriptEnd: '[文字起こし終了]',
    defaultSpeakerLabel: '話者',
    defaultSpeakerAliases: ['話者', '发言人', 'Speaker'],
  },
};

export function promptVariant(language: string, content: string): PromptVariant {
  const labels = LABELS[language] ?? LABELS.zh!;
  return {
    language,
    content,
    matchAudioLanguage: language === 'zh' || language === 'en',
    ...labels,
    defaultSpeakerAliases: [...labels.defaultSpeakerAliases],
  };
}
