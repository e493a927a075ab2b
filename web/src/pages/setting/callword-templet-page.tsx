// The settings route "callword-templet".
import { useSearchParams } from 'react-router';

export default function SettingCallwordTempletPage() {
  const [query] = useSearchParams();
  return <section data-page="setting-callword-templet" data-focus={query.get('focus') ?? ''} />;
}
