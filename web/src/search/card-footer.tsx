// The footer of a library card: the creation time, a dot and the duration,
// and the favourite star on the right. The star's click stays on the star.
import { StarFilled, StarOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { useTranslation } from 'react-i18next';

const pad = (n: number) => String(n).padStart(2, '0');

/** English: "H:MM:SS" from one hour on, else "MM:SS"; any other language
 *  "1小时2分3秒" (hours only from one hour on), unpadded. */
export function formatCardDuration(seconds: number, language: string): string {
  const total = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  if (language.toLowerCase().startsWith('en')) return h > 0 ? `${h}:${pad(m)}:${pad(s)}` : `${pad(m)}:${pad(s)}`;
  // fixed-text: the units of the duration in every language but English.
  return `${h > 0 ? `${h}小时` : ''}${m}分${s}秒`;
}

export const formatCardTime = (createTime: number) => dayjs(createTime).format('YYYY-MM-DD HH:mm:ss');

export function CardFooter(props: { createTime: number; duration: number; favorite: boolean; onToggleFavorite?(): void }) {
  const { t, i18n } = useTranslation();
  const label = t(props.favorite ? 'searchUnfavorite' : 'searchFavorite');
  return (
    <div className="search-card-footer">
      <span>{`${formatCardTime(props.createTime)} · ${formatCardDuration(props.duration, i18n.language)}`}</span>
      <button
        type="button"
        className={props.favorite ? 'search-card-star is-favorite' : 'search-card-star'}
        aria-label={label}
        aria-pressed={props.favorite}
        title={label}
        data-testid="search-card-star"
        onClick={(e) => {
          e.stopPropagation();
          props.onToggleFavorite?.();
        }}
      >
        {props.favorite ? <StarFilled /> : <StarOutlined />}
      </button>
    </div>
  );
}
