// The recorder panel: the recording's state, the live transcript while
// real-time transcription runs, the controls and the settings sheet. It
// cannot be dismissed by its mask or Escape; its close button only hides
// it, and the recording goes on.
import { CloseOutlined, LoadingOutlined, SettingOutlined } from '@ant-design/icons';
import { Alert, Button, Modal, Select, Spin } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import { openSettingWindow } from '../../navigation';
import type { WindowState } from '../../wiring';
import { usesMicrophone, usesSystemAudio, type AudioSourceMode } from '../types';
import { LiveTranscript } from './live-transcript';
import type { RecorderPanelController } from './panel-controller';
import './recorder-panel.css';
import { isRecordingStatus, type RecorderState } from './recorder-slice';
import { formatRecordingTime } from './recording-time';
import { RecordingSettingsSheet } from './recording-settings-sheet';

function Wave({ still }: { still?: boolean }) {
  return (
    <div className="recorder-wave" data-still={still === true}>
      <span />
      <span />
      <span />
      <span />
      <span />
    </div>
  );
}

function PanelContent({ state, controller }: { state: RecorderState; controller: RecorderPanelController }) {
  const { t } = useTranslation();
  const snapshot = state.realtimeSnapshot;
  const recording = isRecordingStatus(state.sessionStatus);
  const paused = state.sessionStatus === 'paused';
  if (state.isCheckAccessLoading)
    return (
      <div className="recorder-panel-center">
        <Spin />
      </div>
    );
  if (state.sessionStatus === 'error' || (usesMicrophone(state.audioSourceMode) && !state.isMicphoneAccess)) {
    const text = state.sessionError || t('speechErrorRecordingPermissionDenied');
    return (
      <div className="recorder-panel-center" data-region="recorder-error">
        <span>{text}</span>
        {text !== t('recorderMicrophoneDeviceMissing') && (
          <Button data-control="microphone-settings" onClick={() => controller.openMicrophoneSettings()}>
            {t('recorderGoToSettings')}
          </Button>
        )}
      </div>
    );
  }
  if (recording && snapshot?.sessionDisabledBySystemAudio)
    return (
      <div className="recorder-panel-center">
        <Wave still={paused} />
        <span>{t('recordingInProgress')}</span>
        <span className="recorder-panel-muted">{t('recorderSystemAudioRealtimeHint')}</span>
      </div>
    );
  if (recording && snapshot?.status === 'loading')
    return (
      <div className="recorder-panel-center">
        <LoadingOutlined style={{ fontSize: 28, color: '#5742E7' }} />
        <span>{t('realtimeLoadingModel')}</span>
        <span className="recorder-panel-muted">{t('realtimeFirstLoadHint')}</span>
      </div>
    );
  if (recording && snapshot?.status === 'ready') return <LiveTranscript snapshot={snapshot} />;
  if (recording && (snapshot?.status === 'disabled' || snapshot?.status === 'failed'))
    return (
      <div className="recorder-panel-center">
        <Wave still={paused} />
        <span>{t('recordingInProgress')}</span>
        <span className="recorder-panel-muted">
          {t('realtimeEnableIn')}
          <a data-control="realtime-settings" onClick={() => void openSettingWindow({ route: '/setting/whole', focus: 'wholeRecordingRealtime' })}>
            {t('realtimeSettingsLink')}
          </a>
          {t('realtimeEnableNext')}
        </span>
      </div>
    );
  if (recording)
    return (
      <div className="recorder-panel-center">
        <Wave still={paused} />
        {!paused && <span>{t('recordingInProgress')}</span>}
      </div>
    );
  return <div className="recorder-panel-center" />;
}

const SOURCE_LABEL: Record<AudioSourceMode, 'audioSourceMicrophone' | 'audioSourceSystem' | 'audioSourceMicrophoneAndSystem'> = {
  microphone: 'audioSourceMicrophone',
  system: 'audioSourceSystem',
  microphoneAndSystem: 'audioSourceMicrophoneAndSystem',
};

function SourceSwitch({ state, controller }: { state: RecorderState; controller: RecorderPanelController }) {
  const { t } = useTranslation();
  const [microphone, setMicrophone] = useState(true);
  const [changing, setChanging] = useState(false);
  return (
    <Select
      size="small"
      // As wide as the mode's name in the interface's language, never cut off.
      style={{ minWidth: 160 }}
      popupMatchSelectWidth={false}
      aria-label={t('recorderSourceSwitch')}
      value={state.audioSourceMode}
      disabled={changing}
      onDropdownVisibleChange={(open) => open && void controller.microphoneAvailable().then(setMicrophone)}
      options={(['microphoneAndSystem', 'system'] as const).map((mode) => ({
        value: mode,
        label: t(SOURCE_LABEL[mode]),
        disabled: mode === 'microphoneAndSystem' && !microphone,
      }))}
      onChange={async (mode: AudioSourceMode) => {
        setChanging(true);
        await controller.switchSource(mode);
        setChanging(false);
      }}
    />
  );
}

export function RecorderPanel({ controller, onOpenFile }: { controller: RecorderPanelController; onOpenFile(fileId: number): void }) {
  const { t } = useTranslation();
  const state = useSelector((s: WindowState) => s.recorder);
  const [sheetOpen, setSheetOpen] = useState(false);
  const recording = isRecordingStatus(state.sessionStatus);
  const cancelling = state.sessionStatus === 'cancelling';
  const paused = state.sessionStatus === 'paused';
  const loading = recording && state.realtimeSnapshot?.status === 'loading';
  const open = state.isOpenRecorder;
  useEffect(() => {
    if (open && recording) void controller.checkMicrophoneAccess();
  }, [open, recording, state.audioSourceMode, controller]);
  useEffect(() => {
    if (!open) setSheetOpen(false);
  }, [open]);
  const done = async () => {
    const fileId = await controller.done();
    if (fileId !== undefined) onOpenFile(fileId);
  };
  const snapshot = state.realtimeSnapshot;
  const showWarning = snapshot?.status === 'failed' && !!snapshot.statusMessage && !snapshot.modelUnavailableAtStart;
  return (
    <Modal
      open={open}
      width={470}
      centered
      footer={null}
      closable={false}
      maskClosable={false}
      keyboard={false}
      className="recorder-panel"
      styles={{ container: { padding: 0, borderRadius: 16, overflow: 'hidden' } }}
      destroyOnHidden
    >
      <div className="recorder-panel-body" data-region="recorder-panel">
        {cancelling && (
          <div className="recorder-cover">
            <Spin />
          </div>
        )}
        <div className="recorder-panel-top">
          <Button type="text" icon={<CloseOutlined />} aria-label={t('recorderClosePanel')} data-control="panel-close" onClick={() => controller.closePanel()} />
          <div className="recorder-panel-top-right">
            {usesSystemAudio(state.audioSourceMode) && <SourceSwitch state={state} controller={controller} />}
            <Button type="text" icon={<SettingOutlined />} aria-label={t('recordingSettingsTitle')} data-control="panel-settings" onClick={() => setSheetOpen(true)} />
          </div>
        </div>
        {showWarning && <Alert type="warning" showIcon message={snapshot!.statusMessage} style={{ margin: '0 24px' }} />}
        <div className="recorder-panel-content">
          <PanelContent state={state} controller={controller} />
        </div>
        <div className="recorder-panel-strip" data-region="recorder-strip">
          {loading ? <span>{t('recorderStatusStarting')}</span> : paused ? <span>{t('recorderStatusPaused')}</span> : null}
          {recording && <Wave still={paused} />}
          <span data-region="recording-time">{formatRecordingTime(state.recordingTime)}</span>
        </div>
        <div className="recorder-panel-controls">
          <div className="recorder-side">
            <Button disabled={cancelling} data-control="cancel" onClick={() => void controller.cancel().catch(() => {})}>
              {t('recorderCancel')}
            </Button>
          </div>
          <button
            className="recorder-main-button"
            data-control="main"
            disabled={loading || cancelling}
            aria-label={t(state.sessionStatus === 'recording' ? 'recorderPause' : paused ? 'recorderResume' : 'recorderStart')}
            onClick={() => void controller.pressMainButton()}
          >
            {cancelling ? (
              <LoadingOutlined />
            ) : state.sessionStatus === 'recording' ? (
              <span className="recorder-pause-icon" />
            ) : paused ? (
              <span className="recorder-play-icon" />
            ) : (
              <span className="recorder-rec-icon" />
            )}
          </button>
          <div className="recorder-side" style={{ textAlign: 'right' }}>
            {state.recordingTime > 0 && (
              <Button type="primary" disabled={cancelling} data-control="done" onClick={() => void done()}>
                {t('recorderDone')}
              </Button>
            )}
          </div>
        </div>
        {sheetOpen && <RecordingSettingsSheet controller={controller} onClose={() => setSheetOpen(false)} />}
      </div>
    </Modal>
  );
}
