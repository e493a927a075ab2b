// The meeting recorder bar's views: the prompt, the consent notice, the
// collapsed and expanded recording views, the ending question and the
// failure. The document is made transparent while it is shown, so only the
// rounded card is seen.
import { CloseOutlined, ExclamationOutlined, ExpandAltOutlined, MinusOutlined, PauseOutlined, CaretRightOutlined, BorderOutlined } from '@ant-design/icons';
import { Button, Dropdown, Modal, message } from 'antd';
import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { formatRecordingTime, productName, type AudioSourceMode } from '../recorder';
import type { BarUi, MeetingBarController } from './bar-controller';
import './meeting-bar.css';

function useTransparentDocument() {
  useEffect(() => {
    const targets = [document.documentElement, document.body, document.getElementById('root')].filter((e): e is HTMLElement => !!e);
    const before = targets.map((e) => [e.style.background, e.style.overflow] as const);
    for (const e of targets) {
      e.style.background = 'transparent';
      e.style.overflow = 'hidden';
    }
    return () => targets.forEach((e, i) => ([e.style.background, e.style.overflow] = before[i]!));
  }, []);
}

export function MeetingBar({ controller }: { controller: MeetingBarController }) {
  const { t, i18n } = useTranslation();
  const state = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  const [modal, modalHolder] = Modal.useModal();
  const [toast, toastHolder] = message.useMessage();
  const ui = useMemo<BarUi>(
    () => ({
      warning: (content) => void toast.warning(content),
      info: (content, okText) => void modal.info({ content, okText, centered: true }),
      confirm: ({ title, content, okText, cancelText }) =>
        new Promise<boolean>((resolve) => {
          modal.confirm({ title, content, okText, cancelText, centered: true, onOk: () => resolve(true), onCancel: () => resolve(false) });
        }),
    }),
    [modal, toast],
  );
  useTransparentDocument();
  useEffect(() => {
    let stop: (() => void) | undefined;
    let gone = false;
    void controller.mount(ui).then((s) => (gone ? s() : (stop = s)));
    return () => {
      gone = true;
      stop?.();
    };
  }, [controller, ui]);
  const lang = i18n.language?.startsWith('zh') ? 'zh' : i18n.language;
  const paused = state.status === 'paused';
  const pauseButton = (
    <Button
      shape="circle"
      data-control="bar-pause"
      aria-label={t(paused ? 'meetingResume' : 'meetingPause')}
      icon={paused ? <CaretRightOutlined /> : <PauseOutlined />}
      onClick={() => void controller.pauseOrResume()}
    />
  );
  const sourceMenu = (
    <Dropdown
      trigger={['click']}
      onOpenChange={(open) => open && void controller.refreshMicrophone()}
      menu={{
        selectedKeys: [state.audioSourceMode],
        items: (['microphoneAndSystem', 'system'] as AudioSourceMode[]).map((mode) => ({
          key: mode,
          label: t(mode === 'system' ? 'meetingAudioSourceSystem' : 'meetingAudioSourceMicrophoneAndSystem'),
          disabled: mode === 'microphoneAndSystem' && state.microphoneAvailable === false,
        })),
        onClick: ({ key }) => void controller.chooseSource(key as AudioSourceMode),
      }}
    >
      <Button size="small" title={t('meetingAudioSourceSwitch')} data-control="bar-source">
        {t(state.audioSourceMode === 'system' ? 'meetingAudioSourceSystem' : 'meetingAudioSourceMicrophoneAndSystem')}
      </Button>
    </Dropdown>
  );
  const closeButton = (onClick: () => void) => (
    <Button
      className="meeting-bar-close"
      type="text"
      style={{ color: '#fff' }}
      icon={<CloseOutlined />}
      aria-label={t('meetingWindowClose')}
      data-control="bar-close"
      onClick={onClick}
    />
  );
  let body: React.ReactNode;
  switch (state.view) {
    case 'prompt':
      body = (
        <>
          <div className="meeting-bar-title">{t('meetingPromptTitle')}</div>
          <div className="meeting-bar-desc">{t('meetingPromptDesc')}</div>
          <div className="meeting-bar-buttons">
            <Button size="small" data-control="bar-ignore" onClick={() => void controller.ignore()}>
              {t('meetingPromptIgnore', { seconds: state.promptSecondsLeft })}
            </Button>
            <Button size="small" type="primary" data-control="bar-record" onClick={() => controller.record()}>
              {t('meetingPromptRecord')}
            </Button>
          </div>
        </>
      );
      break;
    case 'compliance':
      body = (
        <>
          {closeButton(() => void controller.cancelAndClose())}
          <div className="meeting-bar-title">
            <span className="meeting-bar-dot" />
            {t('meetingComplianceTitle')}
          </div>
          <div className="meeting-bar-desc">{t('meetingComplianceDesc', { appName: productName(lang) })}</div>
          <div className="meeting-bar-spacer" />
          <div className="meeting-bar-buttons-stacked">
            <Button type="primary" size="large" data-control="bar-start" onClick={() => void controller.start()}>
              {t('meetingComplianceConfirm')}
            </Button>
            <Button size="large" data-control="bar-cancel" onClick={() => void controller.cancelAndClose()}>
              {t('meetingCancel')}
            </Button>
          </div>
        </>
      );
      break;
    case 'collapsed':
      body = (
        <>
          <span className="meeting-bar-dot" />
          <span data-region="bar-status">{t(paused ? 'meetingRecordingPaused' : 'meetingRecording')}</span>
          <span className="meeting-bar-spacer" />
          {pauseButton}
          <Button shape="circle" danger data-control="bar-stop" aria-label={t('meetingStop')} icon={<BorderOutlined />} onClick={() => void controller.stop()} />
          <Button shape="circle" data-control="bar-expand" aria-label={t('meetingExpand')} icon={<ExpandAltOutlined />} onClick={() => controller.expand()} />
        </>
      );
      break;
    case 'expanded':
      body = (
        <>
          <div className="meeting-bar-row">
            {sourceMenu}
            <span className="meeting-bar-spacer" />
            <Button type="text" style={{ color: '#fff' }} aria-label={t('meetingWindowMinimize')} icon={<MinusOutlined />} onClick={() => controller.collapse()} />
            <Button type="text" style={{ color: '#fff' }} aria-label={t('meetingWindowClose')} data-control="bar-close" icon={<CloseOutlined />} onClick={() => void controller.closeBar()} />
          </div>
          <div className="meeting-bar-spacer" />
          <div className="meeting-bar-status" data-region="bar-status">{t(paused ? 'meetingRecordingPaused' : 'meetingRecording')}</div>
          <div className="meeting-bar-time" data-region="bar-time">{formatRecordingTime(state.seconds)}</div>
          <div className="meeting-bar-spacer" />
          <div className="meeting-bar-big">
            <button className="meeting-bar-round" data-control="bar-pause" aria-label={t(paused ? 'meetingResume' : 'meetingPause')} onClick={() => void controller.pauseOrResume()}>
              {paused ? <CaretRightOutlined /> : <PauseOutlined />}
            </button>
            <button className="meeting-bar-round" data-kind="stop" data-control="bar-stop" aria-label={t('meetingStop')} onClick={() => void controller.stop()}>
              <BorderOutlined />
            </button>
          </div>
        </>
      );
      break;
    case 'ending':
      body = (
        <>
          {closeButton(() => void controller.closeEnding())}
          <div className="meeting-bar-title">{t('meetingEndingTitle')}</div>
          <div className="meeting-bar-desc">{t('meetingEndingDesc')}</div>
          <div className="meeting-bar-spacer" />
          <div className="meeting-bar-buttons-stacked">
            <Button type="primary" size="large" data-control="bar-end" onClick={() => void controller.end()}>
              {t('meetingEndingConfirm')}
            </Button>
            <Button size="large" data-control="bar-continue" onClick={() => void controller.continueRecording()}>
              {t('meetingEndingContinue')}
            </Button>
          </div>
        </>
      );
      break;
    case 'failed':
      body = (
        <>
          {closeButton(() => void controller.cancelAndClose())}
          <div className="meeting-bar-badge">
            <ExclamationOutlined />
          </div>
          <div className="meeting-bar-title">{t('meetingFailedTitle')}</div>
          <div className="meeting-bar-desc" data-region="bar-error">{state.error || t('meetingFailedDesc')}</div>
          <div className="meeting-bar-spacer" />
          <div className="meeting-bar-buttons-stacked">
            <Button type="primary" size="large" data-control="bar-settings" onClick={() => controller.openSettings()}>
              {t('meetingGoSettings')}
            </Button>
            <Button size="large" data-control="bar-retry" onClick={() => void controller.start()}>
              {t('meetingRetryRecording')}
            </Button>
          </div>
        </>
      );
      break;
  }
  return (
    <div className="meeting-bar-page" data-page="meeting-recorder" data-view={state.view} data-status={state.status}>
      {modalHolder}
      {toastHolder}
      <div className="meeting-bar-card" data-view={state.view}>
        {body}
      </div>
    </div>
  );
}
