// The catalogue's models as the settings pages list them: listed by
// main-page in the interface language when the page opens (which repairs
// their states), with this window's copy of each download state laid over
// them as the model events arrive.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import type { ModelRow, TranscriptionCommandPort } from '../../transcription';
import type { WindowState } from '../../wiring';

export function useModelRows(port: TranscriptionCommandPort): { rows: ModelRow[] | undefined; reload(): Promise<void> } {
  const { i18n } = useTranslation();
  const [listed, setListed] = useState<ModelRow[] | undefined>(undefined);
  const live = useSelector((s: WindowState) => s.transcription.localModelDownloadsById);
  const reload = useCallback(async () => {
    try {
      setListed(await port.listDownloadableLocalModels({ effectiveInterfaceLanguage: i18n.language }));
    } catch {
      setListed((r) => r ?? []);
    }
  }, [port, i18n.language]);
  useEffect(() => void reload(), [reload]);
  const rows = listed?.map((row) => {
    const state = live[row.id];
    return state ? { ...row, status: state.status, progress: state.progress, errorMessage: state.errorMessage } : row;
  });
  return { rows, reload };
}
