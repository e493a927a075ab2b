// The detail page's toolbar in the title bar: the in-page search (a
// magnifier that opens into a field with its match position and steps),
// "Edit" or "Done", and "Recording settings".
import { CloseCircleFilled, DownOutlined, SearchOutlined, SettingOutlined, UpOutlined } from '@ant-design/icons';
import { Button } from 'antd';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { stepMatch } from '../../detail-view';

export interface DetailSearch {
  query: string;
  isActive: boolean;
  // The current match, from 0.
  index: number;
}

export interface DetailToolbarProps {
  searchShown: boolean;
  search: DetailSearch;
  matchCount: number;
  onSearch(search: DetailSearch): void;
  editShown: boolean;
  editing: boolean;
  saving: boolean;
  onEdit(): void;
  onDone(): void;
  settingsShown: boolean;
  onSettings(): void;
}

export function DetailToolbar(props: DetailToolbarProps) {
  const { t } = useTranslation();
  const { search, matchCount, onSearch } = props;
  const [composing, setComposing] = useState(false);
  const [draft, setDraft] = useState<string | undefined>();
  const input = useRef<HTMLInputElement>(null);
  const typed = draft ?? search.query;
  const step = (delta: 1 | -1) => onSearch({ ...search, index: stepMatch(search.index, matchCount, delta) });
  const open = () => {
    onSearch({ ...search, isActive: true });
    setTimeout(() => input.current?.focus(), 0);
  };
  return (
    <div className="detail-toolbar" data-testid="detail-toolbar">
      {props.searchShown && (
        <div className={search.isActive ? 'detail-search detail-search-open' : 'detail-search'} data-testid="detail-search">
          {search.isActive ? (
            <>
              <SearchOutlined className="detail-search-icon" />
              <input
                ref={input}
                className="detail-search-input"
                value={typed}
                placeholder={t('detailSearch')}
                data-testid="detail-search-input"
                onChange={(e) => (composing ? setDraft(e.target.value) : onSearch({ query: e.target.value, isActive: true, index: 0 }))}
                onCompositionStart={() => setComposing(true)}
                onCompositionEnd={(e) => {
                  setComposing(false);
                  setDraft(undefined);
                  onSearch({ query: e.currentTarget.value, isActive: true, index: 0 });
                }}
                onKeyDown={(e) => {
                  if (e.key !== 'Enter' || composing || e.nativeEvent.isComposing) return;
                  e.preventDefault();
                  step(e.shiftKey ? -1 : 1);
                }}
                onBlur={() => !search.query.trim() && onSearch({ query: '', isActive: false, index: 0 })}
              />
              {search.query.trim() !== '' && (
                <button type="button" className="detail-search-clear" aria-label={t('detailSearchClear')} onMouseDown={(e) => e.preventDefault()} onClick={() => onSearch({ query: '', isActive: true, index: 0 })}>
                  <CloseCircleFilled />
                </button>
              )}
              {matchCount > 0 && (
                <span className="detail-search-steps">
                  <button type="button" aria-label={t('detailSearchPrevious')} onMouseDown={(e) => e.preventDefault()} onClick={() => step(-1)}>
                    <UpOutlined />
                  </button>
                  <span data-testid="detail-search-count">{`${search.index + 1}/${matchCount}`}</span>
                  <button type="button" aria-label={t('detailSearchNext')} onMouseDown={(e) => e.preventDefault()} onClick={() => step(1)}>
                    <DownOutlined />
                  </button>
                </span>
              )}
            </>
          ) : (
            <button type="button" className="detail-search-toggle" aria-label={t('detailSearch')} onClick={open} data-control="detail-search">
              <SearchOutlined />
            </button>
          )}
        </div>
      )}
      {props.editShown &&
        (props.editing ? (
          <Button size="small" type="primary" loading={props.saving} disabled={props.saving} onClick={props.onDone} data-control="detail-done">
            {t('detailDone')}
          </Button>
        ) : (
          <Button size="small" onClick={props.onEdit} data-control="detail-edit">
            {t('detailEdit')}
          </Button>
        ))}
      {props.settingsShown && (
        <Button size="small" type="text" icon={<SettingOutlined />} aria-label={t('detailRecordingSettings')} title={t('detailRecordingSettings')} onClick={props.onSettings} data-control="recording-settings" />
      )}
    </div>
  );
}
