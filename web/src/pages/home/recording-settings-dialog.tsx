// "Recording settings" of the detail page: rename and favourite; the
// timeline switch and, signed in, a new transcription or summary; export
// and delete.
import { Button, Modal, Switch } from 'antd';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import { RUNNING_SUMMARY, RUNNING_TRANSCRIPTION } from '../../detail-view';
import type { FileListItem } from '../../readmodels';
import type { WindowState } from '../../wiring';

export interface RecordingSettingsDialogProps {
  open: boolean;
  item: FileListItem;
  favorite: boolean;
  favoriteSaving: boolean;
  showTimeline: boolean;
  onClose(): void;
  onRename(): void;
  onToggleFavorite(): void;
  onShowTimeline(on: boolean): void;
  onTranscribeAgain(): void;
  onSummaryAgain(): void;
  onExport(): void;
  onDelete(): void;
}

export function RecordingSettingsDialog(props: RecordingSettingsDialogProps) {
  const { t } = useTranslation();
  const signedIn = useSelector((s: WindowState) => (s as { auth?: { status?: string } }).auth?.status === 'authenticated');
  const running = RUNNING_SUMMARY.has(props.item.summary.status) || RUNNING_TRANSCRIPTION.has(props.item.transcription.status);
  return (
    <Modal open={props.open} title={t('detailRecordingSettings')} width={470} footer={null} onCancel={props.onClose} data-testid="recording-settings">
      <div className="detail-settings" data-testid="recording-settings-dialog">
        <div className="detail-settings-group">
          <Button type="text" block onClick={props.onRename}>{t('detailRename')}</Button>
          <Button type="text" block disabled={props.favoriteSaving} onClick={props.onToggleFavorite} data-control="settings-favorite">
            {t(props.favorite ? 'detailUnfavorite' : 'detailFavorite')}
          </Button>
        </div>
        <div className="detail-settings-group">
          <label className="detail-settings-row">
            <span>{t('detailShowTimeline')}</span>
            <Switch checked={props.showTimeline} onChange={props.onShowTimeline} aria-label={t('detailShowTimeline')} />
          </label>
          {signedIn && (
            <>
              <Button type="text" block disabled={running} onClick={props.onTranscribeAgain}>{t('detailTranscribeAgain')}</Button>
              <Button type="text" block disabled={running} onClick={props.onSummaryAgain}>{t('detailGenerateSummaryAgain')}</Button>
            </>
          )}
        </div>
        <div className="detail-settings-group">
          <Button type="text" block onClick={props.onExport}>{t('detailExport')}</Button>
          <Button type="text" block danger onClick={props.onDelete}>{t('detailDelete')}</Button>
        </div>
      </div>
    </Modal>
  );
}
