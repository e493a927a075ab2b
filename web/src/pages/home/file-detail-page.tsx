// The file detail route inside the home page: the chosen file's title and
// times, the two tabs, the player bar, and the toolbar in the title bar
// (the in-page search, edit mode, recording settings).
import { message } from 'antd';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useDispatch, useSelector } from 'react-redux';
import { useLocation, useNavigate, useParams } from 'react-router';
import { forcedTab, initialTab, stepActive, TAB_KEY, type DetailTab, type OnboardingStep } from '../../detail-view';
import { ExportDialog } from '../../export';
import { DeleteDialog, formatCreateTime, formatDuration, logLibraryFailure, RenameDialog, selectRecordingImage as selectImage } from '../../library-view';
import { ROUTE_HOME_DETAIL } from '../../navigation';
import { parseSeekLink, PlaybackProvider, PlayerBar, usePlaybackController, windowPlaybackDeps } from '../../playback';
import { applyGuidePresetStateToFileList, type FileListItem, type GuideState } from '../../readmodels';
import { useWindowPorts, type WindowState } from '../../wiring';
import { DetailToolbar, type DetailSearch } from './detail-toolbar';
import { guideActionsOf } from './detail-ports';
import { RecordingSettingsDialog } from './recording-settings-dialog';
import { TitleBarActions } from './title-bar-slot';
import { SummaryTab, type SummaryTabHandle } from './summary-tab/summary-tab';
import { TranscriptTab, type TranscriptTabHandle } from './transcript-tab/transcript-tab';

import './detail.css';

interface SearchHandOff {
  source?: string;
  query?: string;
  targetTab?: string;
}

function MissingRecordingToast() {
  const { t } = useTranslation();
  const controller = usePlaybackController();
  const [toast, holder] = message.useMessage();
  useEffect(() => controller.onUnplayable(() => void toast.error(t('playbackMissingRecording'))), [controller, toast, t]);
  return holder;
}

export default function FileDetailPage() {
  const { t, i18n } = useTranslation();
  const params = useParams();
  const fileId = params.fileId !== undefined && /^\d+$/.test(params.fileId) ? Number(params.fileId) : undefined;
  const ports = useWindowPorts();
  const deps = useMemo(() => windowPlaybackDeps(ports), [ports]);
  const hydrated = useSelector((s: WindowState) => s.transfer.isFileListHydrated);
  const item = useSelector((s: WindowState) => (fileId === undefined ? undefined : s.transfer.fileListItems.find((i) => i.file.id === fileId)));
  if (!item) {
    return hydrated ? (
      <div className="detail-placeholder" data-page="home-detail" data-file-id={params.fileId ?? ''}>
        <img src={selectImage} alt="" />
        <div>{t('detailSelectRecording')}</div>
      </div>
    ) : (
      <section data-page="home-detail" data-file-id={params.fileId ?? ''} />
    );
  }
  return (
    <PlaybackProvider deps={deps} file={{ fileId: item.file.id, url: item.file.url }}>
      <MissingRecordingToast />
      <DetailContent key={item.file.id} item={item} language={i18n.language} />
    </PlaybackProvider>
  );
}

function DetailContent({ item, language }: { item: FileListItem; language: string }) {
  const { t } = useTranslation();
  const fileId = item.file.id;
  const ports = useWindowPorts();
  const dispatch = useDispatch();
  const navigate = useNavigate();
  const location = useLocation();
  const controller = usePlaybackController();
  const [toast, toastHolder] = message.useMessage();

  // While it is shown, this is the file whose failures the toasts tell.
  useEffect(() => ports.aiFailureFacts?.registerViewedFile(fileId), [ports, fileId]);

  const [transient, setTransient] = useState<OnboardingStep | undefined>();
  const step: OnboardingStep | undefined = transient ?? item.guide?.guideStep;
  const onboarding = stepActive(step);
  const [tab, setTab] = useState<DetailTab>(() => initialTab(step, item.summary.charCount));
  const forced = forcedTab(step);
  const shownTab = forced ?? tab;

  const [showTimeline, setShowTimeline] = useState(true);
  const [editing, setEditing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [search, setSearch] = useState<DetailSearch>({ query: '', isActive: false, index: 0 });
  const [matchCount, setMatchCount] = useState(0);
  const [transcriptInfo, setTranscriptInfo] = useState({ searchable: false, editable: false });
  const [summaryInfo, setSummaryInfo] = useState({ searchable: false, editable: false });
  const transcript = useRef<TranscriptTabHandle>(null);
  const summary = useRef<SummaryTabHandle>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [renameOpen, setRenameOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [exportOpen, setExportOpen] = useState(false);

  const storeGuide = useCallback(
    (guideState: GuideState) => dispatch(applyGuidePresetStateToFileList({ fileId, guideState })),
    [dispatch, fileId],
  );

  // The search's hand-off: the matching tab with the keyword searched.
  useEffect(() => {
    const state = location.state as SearchHandOff | null;
    if (state?.source !== 'global-search' || !state.query?.trim()) return;
    setTab(state.targetTab === 'summary' ? 'summary' : 'transcript');
    setSearch({ query: state.query, isActive: true, index: 0 });
    navigate(location.pathname, { replace: true, state: null });
  }, [location, navigate]);

  const editable = !onboarding && (transcriptInfo.editable || summaryInfo.editable);
  // Edit mode ends by itself when an onboarding step starts or nothing is editable.
  useEffect(() => {
    if (editing && !editable && !saving) setEditing(false);
  }, [editing, editable, saving]);
  useEffect(() => {
    if (editing || onboarding) setSettingsOpen(false);
  }, [editing, onboarding]);

  const startEditing = () => {
    setSearch({ query: '', isActive: false, index: 0 });
    setEditing(true);
  };

  /** Transcript drafts first, then the summary; true when edit mode may end. */
  const saveEdits = useCallback(async (): Promise<boolean> => {
    setSaving(true);
    try {
      const segmentsSaved = (await transcript.current?.saveDrafts()) ?? true;
      if (!segmentsSaved) throw new Error('transcript drafts were not saved');
      const summarySaved = (await summary.current?.saveDraft()) ?? true;
      if (!summarySaved) {
        toast.error(t('detailActionFailed'));
        return false;
      }
      setEditing(false);
      return true;
    } catch (e) {
      logLibraryFailure('detail save', e);
      toast.error(t('detailActionFailed'));
      return false;
    } finally {
      setSaving(false);
    }
  }, [t, toast]);

  const searchable = !editing && !onboarding && (shownTab === 'transcript' ? transcriptInfo.searchable : summaryInfo.searchable);

  const chooseTab = async (next: DetailTab) => {
    if (step === 'summaryTabReady') {
      if (next !== 'summary') return;
      const guides = guideActionsOf(ports);
      try {
        if (guides) storeGuide(await guides.markSummaryTabClicked(fileId));
      } catch (e) {
        logLibraryFailure('guide', e);
      }
      setTab('summary');
      return;
    }
    if (forced || next === shownTab) return;
    (shownTab === 'transcript' ? transcript : summary).current?.captureScroll();
    setTab(next);
  };
  useEffect(() => {
    (shownTab === 'transcript' ? transcript : summary).current?.restoreScroll();
  }, [shownTab]);

  useEffect(() => {
    controller.logDetailState({ tab: TAB_KEY[shownTab], transcriptionStatus: item.transcription.status, segmentCount: item.transcription.segmentCount });
  }, [controller, shownTab, item.transcription.status, item.transcription.segmentCount]);

  const onLink = useCallback(
    (href: string) => {
      const link = parseSeekLink(href);
      if (!link) return;
      if (link.fileId !== fileId) {
        toast.warning(t('detailLinkMismatch'));
        return;
      }
      controller.seek(link.seconds, 'summaryAnchor');
    },
    [controller, fileId, t, toast],
  );

  const [retranscribeAsk, setRetranscribeAsk] = useState(0);
  const [regenerateAsk, setRegenerateAsk] = useState(0);
  const [favoriteShown, setFavoriteShown] = useState<number | undefined>();
  const favorite = favoriteShown ?? item.file.favorite;
  const [favoriteSaving, setFavoriteSaving] = useState(false);
  const toggleFavorite = async () => {
    const next = favorite === 1 ? 0 : 1;
    setFavoriteShown(next);
    setFavoriteSaving(true);
    try {
      await ports.fileCommandPort?.setFavorite({ id: fileId, favorite: next });
    } catch (e) {
      logLibraryFailure('favorite', e);
      setFavoriteShown(undefined);
      toast.error(t('detailActionFailed'));
    } finally {
      setFavoriteSaving(false);
    }
  };
  useEffect(() => setFavoriteShown(undefined), [item.file.favorite]);

  const guideStarting = (kind: 'transcript' | 'summary', on: boolean) =>
    setTransient(on ? (kind === 'transcript' ? 'transcriptProcessing' : 'summaryProcessing') : undefined);

  return (
    <div className="detail" data-page="home-detail" data-file-id={fileId} data-tab={TAB_KEY[shownTab]}>
      {toastHolder}
      <TitleBarActions>
        <DetailToolbar
          searchShown={searchable}
          search={search}
          matchCount={matchCount}
          onSearch={setSearch}
          editShown={!onboarding && (editing || editable)}
          editing={editing}
          saving={saving}
          onEdit={startEditing}
          onDone={() => void saveEdits()}
          settingsShown={!onboarding && !editing}
          onSettings={() => setSettingsOpen(true)}
        />
      </TitleBarActions>
      <div className="detail-head">
        <div className="detail-title" data-testid="detail-title">{item.file.title}</div>
        <div className="detail-meta">{`${formatCreateTime(item.file.createTime)} · ${formatDuration(item.file.duration, language)}`}</div>
      </div>
      <div className="detail-tabs">
        <div className="detail-tab-list" role="tablist">
          {(['summary', 'transcript'] as const).map((key) => (
            <button
              key={key}
              type="button"
              role="tab"
              data-tab-key={TAB_KEY[key]}
              aria-selected={shownTab === key}
              className={shownTab === key ? 'detail-tab detail-tab-active' : 'detail-tab'}
              disabled={!!forced && forced !== key}
              onClick={() => void chooseTab(key)}
            >
              {t(key === 'summary' ? 'detailTabSummary' : 'detailTabTranscript')}
              {step === 'summaryTabReady' && key === 'summary' && <span className="detail-tab-cue" data-testid="summary-tab-cue" />}
            </button>
          ))}
        </div>
        <div className="detail-tab-extra" id={`detail-template-slot-${fileId}`} />
      </div>
      <div className="detail-body">
        {step === 'summaryTabReady' && <div className="detail-guide-block" data-testid="detail-guide-block" />}
        <TranscriptTab
          ref={transcript}
          item={item}
          active={shownTab === 'transcript'}
          editing={editing}
          showTimeline={showTimeline}
          search={shownTab === 'transcript' ? search : undefined}
          onMatchCount={shownTab === 'transcript' ? setMatchCount : undefined}
          onInfo={setTranscriptInfo}
          step={step}
          onGuideStarting={(on) => guideStarting('transcript', on)}
          onGuideState={storeGuide}
          retranscribeAsk={retranscribeAsk}
          onTranscriptShown={() => setTab('transcript')}
        />
        <SummaryTab
          ref={summary}
          item={item}
          active={shownTab === 'summary'}
          editing={editing}
          search={shownTab === 'summary' ? search : undefined}
          onMatchCount={shownTab === 'summary' ? setMatchCount : undefined}
          onInfo={setSummaryInfo}
          step={step}
          onGuideStarting={(on) => guideStarting('summary', on)}
          onGuideState={storeGuide}
          regenerateAsk={regenerateAsk}
          onLink={onLink}
          saveEdits={saveEdits}
          templateSlotId={`detail-template-slot-${fileId}`}
          onAskRetranscribe={() => setRetranscribeAsk((n) => n + 1)}
        />
      </div>
      <PlayerBar locked={onboarding} />
      <RecordingSettingsDialog
        open={settingsOpen}
        item={item}
        favorite={favorite === 1}
        favoriteSaving={favoriteSaving}
        showTimeline={showTimeline}
        onClose={() => setSettingsOpen(false)}
        onRename={() => setRenameOpen(true)}
        onToggleFavorite={() => void toggleFavorite()}
        onShowTimeline={setShowTimeline}
        onTranscribeAgain={() => {
          setSettingsOpen(false);
          setRetranscribeAsk((n) => n + 1);
        }}
        onSummaryAgain={() => {
          setSettingsOpen(false);
          setRegenerateAsk((n) => n + 1);
        }}
        onExport={() => {
          setSettingsOpen(false);
          setExportOpen(true);
        }}
        onDelete={() => setDeleteOpen(true)}
      />
      <RenameDialog
        open={renameOpen}
        title={item.file.title}
        onCancel={() => setRenameOpen(false)}
        onOk={(title) => {
          setRenameOpen(false);
          ports.fileCommandPort?.renameFile({ id: fileId, title }).catch((e) => logLibraryFailure('rename', e));
        }}
      />
      <DeleteDialog
        open={deleteOpen}
        onCancel={() => setDeleteOpen(false)}
        onOk={async () => {
          try {
            await ports.fileCommandPort?.removeFile({ id: fileId });
            setDeleteOpen(false);
            setSettingsOpen(false);
            navigate(ROUTE_HOME_DETAIL);
            return true;
          } catch (e) {
            logLibraryFailure('delete', e);
            return false;
          }
        }}
      />
      {exportOpen && (
        <ExportDialog
          open
          initialKind={shownTab === 'summary' ? 'summary' : 'transcript'}
          file={{
            fileId,
            title: item.file.title,
            url: item.file.url,
            size: item.file.size,
            duration: item.file.duration,
            transcriptChars: item.transcription.charCount,
            summaryChars: item.summary.charCount,
          }}
          onClose={() => setExportOpen(false)}
        />
      )}
    </div>
  );
}
