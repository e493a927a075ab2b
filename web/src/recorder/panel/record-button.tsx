// The Record button of the library column: a red dot and the running time
// while recording, else a microphone and "Record".
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import type { WindowState } from '../../wiring';
import type { RecorderPanelController } from './panel-controller';
import './recorder-panel.css';
import { isRecordingStatus } from './recorder-slice';
import { formatRecordingTime } from './recording-time';

export function RecordButton({ controller }: { controller: RecorderPanelController }) {
  const { t } = useTranslation();
  const status = useSelector((s: WindowState) => s.recorder.sessionStatus);
  const seconds = useSelector((s: WindowState) => s.recorder.recordingTime);
  const recording = isRecordingStatus(status);
  return (
    <button className="recorder-button" data-control="record" data-recording={recording} onClick={() => void controller.pressRecordButton()}>
      {recording ? <span className="recorder-dot" /> : <span className="recorder-mic-icon" />}
      <span>{recording ? formatRecordingTime(seconds) : t('recorderRecord')}</span>
    </button>
  );
}
